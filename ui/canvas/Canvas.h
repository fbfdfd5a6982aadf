#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/PluginProcessor.h"
#include "ui/analyzer/EqAnalyzer.h"
#include "ui/canvas/PresetHeaderModel.h"
#include "ui/canvas/SwitchBinding.h"
#include "ui/canvas/ToggleBinding.h"
#include "ui/style/PrerenderedLayer.h"
#include "ui/style/UiImageResources.h"
#include "ui/style/VintageFonts.h"
#include "ui/style/VintageLookAndFeel.h"
#include "ui/widgets/ClipLamp.h"
#include "ui/widgets/FilmstripKnob.h"
#include "ui/widgets/FilmstripMeter.h"
#include "ui/widgets/GateKeyMeter.h"
#include "ui/widgets/GrStepLamps.h"
#include "ui/widgets/KnobBubble.h"
#include "ui/widgets/LevelBars.h"
#include "ui/widgets/PresetStepButton.h"
#include "ui/widgets/SegmentSwitch.h"
#include "ui/widgets/StencilToggle.h"
#include "ui/widgets/TransportSafeComboBox.h"
#include "ui/workspace/EqWorkspace.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace slvx4820::ui::detail
{

/** A parameter's value text for `value` (plain) followed by its unit, unless the text already
    carries it or reads "off". */
juce::String parameterTextWithUnit (const juce::RangedAudioParameter& parameter, double value);

/** The one component inside the editor window: the header strip, the panel bitmap and every
    control and meter, laid out in fixed panel units of 1584 x 840 (the window scales it as a
    whole).

    The implementation is split by concern:
      Canvas.cpp            construction, painting, showing/hiding, mouse routing, teardown
      CanvasKnobs.cpp       knob creation and binding, wheel gestures, the layout of children
      CanvasSwitches.cpp    segment switches, toggles, their bindings and mode changes
      CanvasMeterTimer.cpp  the 60 Hz tick, meters, value bubble and hover hints
      CanvasHeader.cpp      the preset header and its dialogs
      CanvasEqView.cpp      opening and closing the EQ workspace
*/
class Canvas : public juce::Component,
               public juce::Timer,
               public juce::ComponentListener
{
public:
    Canvas (SLVX4820AudioProcessor& processor, std::function<void (int)> applyScalePercent);
    ~Canvas() override;

    /** Shows `percent` in the window-size box. */
    void updateSizeBoxForScale (int percent);

    /** True for a control whose help the canvas shows itself, as a hover hint or a knob's value
        bubble (the preset and size boxes with their parts, Undo, Redo, the hinted controls and
        the panel knobs): a tooltip there would show the same help twice. */
    bool showsOwnHintFor (juce::Component& component);

    // Mouse events of the knobs and hinted controls (the canvas listens to them).
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    void timerCallback() override;

private:
    friend struct CanvasInspector; // tests look at the members through it

    //==============================================================================
    // Knobs (CanvasKnobs.cpp)
    void buildKnobs();
    void bindKnob (FilmstripKnob& knob, const char* parameterId);
    void rebindSharedKnobs (int mode);
    juce::RangedAudioParameter* parameterForKnob (FilmstripKnob& knob) const;
    void beginUndoTransaction (const juce::String& name);
    void endWheelGesture();
    void finishKnobInteractions();
    void stepKnobByWheel (FilmstripKnob& knob, const juce::MouseEvent&, const juce::MouseWheelDetails&);
    void setCompressorModeShown (int mode);

    //==============================================================================
    // Switches and toggles (CanvasSwitches.cpp)
    void buildSwitchesAndButtons();
    void loadSwitchAndToggleArt();
    void changeCompressorModeFromClick (int index);
    void changeEqModeFromClick (int index);

    //==============================================================================
    // Frame (Canvas.cpp)
    void fillHintTexts();
    void applyTimerRule();
    void watchAncestors();
    void stopWatchingAncestors();
    void paintHeaderStrip (juce::Graphics&);
    void paintPanel (juce::Graphics&);
    void paintSignalOrderChips (juce::Graphics&);
    juce::Component* hintTargetFor (juce::Component* source);
    void hideShowingHint();
    void clearCallbacksIntoCanvas();

    //==============================================================================
    // Header (CanvasHeader.cpp), meters (CanvasMeterTimer.cpp), EQ view (CanvasEqView.cpp)
    void buildHeader();
    void refreshHeaderState();
    void dismissPresetDialogs();
    void showBubbleFor (juce::Component* component, bool pressed);
    void buildEqWorkspace();
    void setEqExpanded (bool expanded);

    //==============================================================================
    struct HoverHint
    {
        juce::Component* component = nullptr;
        uint32_t startTime = 0;
        bool showing = false;
    };

    struct WheelGesture
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        FilmstripKnob* knob = nullptr;
        uint32_t lastStepTime = 0;
    };

    struct HeaderCache
    {
        uint64_t generation = ~uint64_t { 0 };
        bool snapshotAActive = false;
        bool canUndo = false;
        bool canRedo = false;
        juce::String undoDescription, redoDescription;
        int scalePercent = -1;
    };

    //==============================================================================
    SLVX4820AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    std::function<void (int)> applyScalePercent;
    std::vector<juce::Component::SafePointer<juce::Component>> watchedAncestors;
    VintageFonts fonts;
    juce::SharedResourcePointer<UiImageResources> images;
    juce::Image panelImage;
    // The header strip and the panel art through the panel transform, drawn once per pixel scale:
    // resampling the whole panel on every meter or analyzer repaint costs most of a frame. Its
    // ground is the editor window's own, which is what shows where the art leaves gaps.
    PrerenderedLayer backgroundLayer { juce::Image::RGB, juce::Colour (0xff0b0e0eu) };

    std::map<juce::String, std::unique_ptr<FilmstripKnob>> knobs;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> knobAttachments;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> sharedKnobAttachments;
    std::vector<std::unique_ptr<ToggleBinding>> toggleBindings;
    std::vector<std::unique_ptr<SwitchBinding>> switchBindings;
    std::unique_ptr<juce::ParameterAttachment> compModeAttachment;
    std::unique_ptr<juce::ParameterAttachment> preEqAttachment;

    FilmstripMeter grNeedle { images->get ("meter_gr_needle_png"), 120 };
    GrStepLamps grStepLamps { &fonts };
    SegmentSwitch gateModeSwitch { { "Expand", "Gate" }, &fonts };
    SegmentSwitch compModeSwitch { { "FET", "Tube", "VCA" }, &fonts };
    SegmentSwitch slopeSwitch { { "-12dB", "-18dB" }, &fonts };
    SegmentSwitch eqModeSwitch { { "Noble", "Consl", "Pure" }, &fonts };
    SegmentSwitch abSwitch { { "A", "B" }, &fonts };
    StencilToggle gateInToggle { "In", true, &fonts };
    StencilToggle eqInToggle { "In", true, &fonts };
    StencilToggle compInToggle { "In", true, &fonts };
    StencilToggle extScToggle { "Ext SC", true, &fonts };
    StencilToggle preEqToggle { "Pre EQ", true, &fonts };
    StencilToggle keyListenToggle { "Key", true, &fonts };
    StencilToggle bypassToggle { "Bypass", true, &fonts };
    StencilToggle polarityToggle { juce::CharPointer_UTF8 ("\xc3\x98 Polarity"), false, &fonts };
    StencilToggle autoReleaseToggle { "Auto", true, &fonts };
    StencilToggle undoButton { "Undo", false, &fonts };
    StencilToggle redoButton { "Redo", false, &fonts };
    StencilToggle copyButton { "Copy", false, &fonts };
    VintageLookAndFeel lookAndFeel { &fonts };
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> presetDialogs;
    TransportSafeComboBox presetBox, sizeBox;
    PresetStepButton previousPresetButton { "Previous preset", false };
    PresetStepButton nextPresetButton { "Next preset", true };
    juce::Array<juce::File> userPresetFiles;
    GateKeyMeter gateKeyMeter;
    LevelBars levelBars;
    EqAnalyzer eqAnalyzer { processor };
    EqWorkspace eqWorkspace { processor, fonts, [this] (const char* name) { return images->get (name); } };
    bool eqExpanded = false;
    std::vector<juce::Component*> hiddenForEq;
    ClipLamp inputClipLamp, outputClipLamp;
    KnobBubble bubble { &fonts };
    juce::Slider* bubbleKnob = nullptr;
    int bubbleCountdown = 0;
    std::map<juce::Component*, juce::String> hintTexts;
    HoverHint hoverHint;
    WheelGesture wheelGesture;
    uint64_t lastBlockCount = 0;
    int staleTicks = 0;
    float needlePosition = 0.0f;
    float needleVelocity = 0.0f;
    float meterDb[4] { -120.0f, -120.0f, -120.0f, -120.0f };
    bool extScWarningKnown = false;
    bool extScWarning = false;
    HeaderCache headerCache;

    //==============================================================================
    // Meters, bubble and hints (CanvasMeterTimer.cpp); preset header and dialogs (CanvasHeader.cpp)
    void advanceGainReductionNeedle (bool audioActive);
    void advanceKnobBubble();
    juce::String hintTextFor (juce::Component* component);
    void showHoverHintWhenDue();
    void showBubble (juce::Rectangle<int> bounds, const juce::String& text);
    void updateKeyInputWarning();
    bool headerStateChanged() const;

    void populatePresetMenu();
    void stepFactoryPreset (int direction);
    void applySizeBoxChoice();
    void handlePresetMenuChoice();
    juce::File currentUserPresetFile() const;
    void loadUserPresetFile (const juce::File& file);
    void performSaveUserPreset (const juce::String& name);
    void overwriteCurrentUserPreset();
    void saveUserPresetAs (const juce::String& typedName);
    void deleteUserPresetFile (const juce::File& file);
    void promptSaveUserPreset();
    void promptReplaceUserPreset (const juce::String& typedName);
    void promptDeleteCurrentUserPreset();
    void showPresetMessage (const juce::String& title, const juce::String& message);
    juce::Component::SafePointer<juce::AlertWindow> trackPresetDialog (juce::AlertWindow* window);

    UserPresetSource userPresetSource; // the file behind the current user preset

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Canvas)
};

} // namespace slvx4820::ui::detail
