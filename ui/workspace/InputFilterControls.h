#pragma once

#include "ui/style/VintageFonts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>

class SLVX4820AudioProcessor;

namespace slvx4820::ui
{

/** The row under the expanded EQ analyzer that switches the input high-pass and low-pass
    filters, takes their frequencies as typed text and chooses their shared slope.

    It writes "input.hpfHz", "input.lpfHz" and "input.filterSlope" itself, each change as its
    own named undo step and one host gesture, and refuses every edit while "global.bypass" is on.
    Message thread only.
*/
class InputFilterControls : public juce::Component
{
public:
    /** Index 0 is always the high-pass, 1 the low-pass. */
    static constexpr std::array<const char*, 2> names { "HPF", "LPF" };

    /** A flat toggle chip drawn in the row's own colours; never takes keyboard focus. */
    class ControlButton : public juce::TextButton
    {
    public:
        ControlButton (const VintageFonts& fontsToUse);
        ~ControlButton() override;

        bool keyPressed (const juce::KeyPress&) override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        const VintageFonts& fonts;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlButton)
    };

    /** Called after every commit attempt. */
    std::function<void()> onChange;

    InputFilterControls (SLVX4820AudioProcessor& processorToEdit, const VintageFonts& fontsToUse);
    ~InputFilterControls() override;

    /** Brings the buttons, labels and enablement in line with the parameters. */
    void refresh();

    /** The only way the row writes a parameter: one undo step named undoName and one gesture,
        nothing when the value would not change or the plug-in is bypassed. Always refreshes and
        calls onChange afterwards. */
    void commit (juce::RangedAudioParameter& parameter, float plainValue, const juce::String& undoName);

    /** Reads a typed frequency for filter filterIndex; see parseTypedFrequency. */
    static bool parseFrequency (const juce::String& text, int filterIndex, float& hzOut);

    /** "80 Hz", "3.00 kHz", "12.0 kHz". */
    static juce::String formatHz (float hz);

    /** The typed-frequency field of filter index (0 HPF, 1 LPF). */
    juce::Label& frequencyLabel (int index) noexcept;

    /** Closes an open frequency editor of either filter without applying what was typed. */
    void discardTypedFrequencies();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    bool isGloballyBypassed() const noexcept;
    float plainValueOf (const juce::RangedAudioParameter* parameter) const noexcept;
    void refreshFilter (int index, juce::RangedAudioParameter* parameter, ControlButton& button);
    void toggleFilter (int index);
    void commitTypedFrequency (int index);
    juce::RangedAudioParameter* filterParameter (int index) const noexcept;

    SLVX4820AudioProcessor& processor;
    const VintageFonts& fonts;

    ControlButton hpfButton { fonts };
    ControlButton lpfButton { fonts };
    ControlButton slope12Button { fonts };
    ControlButton slope18Button { fonts };
    std::array<juce::Label, 2> frequencyLabels;

    juce::RangedAudioParameter* hpfParameter = nullptr;
    juce::RangedAudioParameter* lpfParameter = nullptr;
    juce::RangedAudioParameter* slopeParameter = nullptr;
    const std::atomic<float>* globalBypass = nullptr;

    // Last non-zero frequency of each filter seen by this row: switching a filter on brings it back.
    std::array<float, 2> recallHz { 80.0f, 12000.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputFilterControls)
};

} // namespace slvx4820::ui
