#pragma once

#include "ui/style/PrerenderedLayer.h"
#include "ui/style/VintageFonts.h"
#include "ui/widgets/FilmstripKnob.h"
#include "ui/widgets/SegmentSwitch.h"
#include "ui/widgets/StencilToggle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class SLVX4820AudioProcessor;

namespace slvx4820::ui
{

/** The full-panel view for detailed EQ work: its own bitmap panel, the EQ character switch,
    "Back to strip", "Compare curves" and "EQ In", and ten band knobs with their values written
    under them. The canvas shows it in place of the strip and moves the EQ analyzer into it.

    Everything is laid out in panel coordinates and drawn through one transform, a scale by
    1.055 about (792, 394), the same the canvas applies to the strip's panel. Message thread only.
*/
class EqWorkspace : public juce::Component
{
public:
    using ImageGetter = std::function<juce::Image (const char*)>;

    /** x centres of the ten knobs in panel coordinates; each value box is centred under one. */
    static constexpr std::array<int, 10> knobCentres { 250, 357, 492, 570, 648, 748, 826, 904, 1026, 1133 };

    /** A band knob that writes its value as the workspace shows it: gains signed with one
        decimal, Q with two, each followed by the parameter's unit. */
    class BandKnob : public FilmstripKnob
    {
    public:
        BandKnob (juce::RangedAudioParameter& parameterToShow, juce::Image filmstrip, juce::String labelOfKnob);
        ~BandKnob() override;

        juce::String getTextFromValue (double plainValue) override;

    private:
        juce::RangedAudioParameter& parameter;
        juce::String label; // "Gain", "Frequency" or "Q"

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandKnob)
    };

    /** Fired by "Back to strip". */
    std::function<void()> onBack;
    /** Fired with the character the user clicked (0 Noble, 1 Console, 2 Pure). */
    std::function<void (int)> onModeSelected;
    /** Fired with the new state of "Compare curves". */
    std::function<void (bool)> onCompareChanged;

    /** An empty getImage throws std::bad_function_call. */
    EqWorkspace (SLVX4820AudioProcessor& processorToEdit, const VintageFonts& fontsToUse, ImageGetter getImage);
    ~EqWorkspace() override;

    /** Ends every band-knob drag still in progress, closing its gesture. */
    void finishInteractions();

    /** Repaints the part of the component that shows panelArea (panel coordinates). */
    void repaintPanelArea (juce::Rectangle<int> panelArea);

    /** The transform every child and the panel art are drawn through. */
    static juce::AffineTransform workspaceTransform() noexcept;

    /** The EQ character shown (follows "eq.mode"). */
    int getCurrentMode() const noexcept { return currentMode; }

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buildKnobs (const ImageGetter& getImage);
    void paintPanelArt (juce::Graphics&);
    void showMode (float modeValue);

    SLVX4820AudioProcessor& processor;
    const VintageFonts& fonts;
    juce::Image panelImage;
    juce::Path panelClip;
    // The panel art resampled through the workspace transform, drawn once per pixel scale so that
    // the analyzer's frequent repaints only copy it.
    detail::PrerenderedLayer panelLayer { juce::Image::ARGB };
    SegmentSwitch modeSwitch;
    StencilToggle backButton;
    StencilToggle compareButton;
    StencilToggle eqInButton;
    int currentMode = 0;
    std::unique_ptr<juce::ParameterAttachment> modeAttachment;
    std::unique_ptr<juce::ParameterAttachment> bypassAttachment;
    std::array<std::unique_ptr<BandKnob>, 10> knobs;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, 10> knobAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqWorkspace)
};

} // namespace slvx4820::ui
