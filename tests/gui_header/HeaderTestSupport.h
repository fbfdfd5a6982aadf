#pragma once

#include "gui_support/GuiTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "plugin/UserPresetFiles.h"
#include "ui/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace slvx4820::ui::detail
{

/** The canvas's members as these tests need them. */
struct CanvasInspector
{
    Canvas& canvas;

    TransportSafeComboBox& presetBox() const { return canvas.presetBox; }
    TransportSafeComboBox& sizeBox() const { return canvas.sizeBox; }
    PresetStepButton& previousPresetButton() const { return canvas.previousPresetButton; }
    PresetStepButton& nextPresetButton() const { return canvas.nextPresetButton; }
    StencilToggle& undoButton() const { return canvas.undoButton; }
    StencilToggle& redoButton() const { return canvas.redoButton; }
    StencilToggle& extScToggle() const { return canvas.extScToggle; }
    SegmentSwitch& abSwitch() const { return canvas.abSwitch; }
    SegmentSwitch& eqModeSwitch() const { return canvas.eqModeSwitch; }
    FilmstripMeter& grNeedle() const { return canvas.grNeedle; }
    GateKeyMeter& gateKeyMeter() const { return canvas.gateKeyMeter; }
    LevelBars& levelBars() const { return canvas.levelBars; }
    GrStepLamps& grStepLamps() const { return canvas.grStepLamps; }
    ClipLamp& inputClipLamp() const { return canvas.inputClipLamp; }
    ClipLamp& outputClipLamp() const { return canvas.outputClipLamp; }
    KnobBubble& bubble() const { return canvas.bubble; }
    FilmstripKnob& knob (const juce::String& layoutId) const { return *canvas.knobs.at (layoutId); }
    juce::Slider* bubbleKnob() const { return canvas.bubbleKnob; }
    int bubbleCountdown() const { return canvas.bubbleCountdown; }
    float needlePosition() const { return canvas.needlePosition; }
    const float* meterDb() const { return canvas.meterDb; }
    const juce::Array<juce::File>& userPresetFiles() const { return canvas.userPresetFiles; }
    size_t openDialogCount() const
    {
        size_t count = 0;

        for (const auto& dialog : canvas.presetDialogs)
            count += dialog != nullptr ? 1u : 0u;

        return count;
    }

    /** Pretends the pointer has rested on the hovered control long enough for its hint. */
    void ageHoverHint (juce::uint32 milliseconds) const { canvas.hoverHint.startTime -= milliseconds; }
    juce::Component* hoverHintComponent() const { return canvas.hoverHint.component; }
    bool hoverHintShowing() const { return canvas.hoverHint.showing; }

    void tick() const { canvas.timerCallback(); }
    void stopTimer() const { canvas.stopTimer(); }

    /** Hiding the analyzer stops its own timer and its capture. */
    void hideAnalyzer() const { canvas.eqAnalyzer.setVisible (false); }
};

} // namespace slvx4820::ui::detail

namespace slvx4820::test
{

//==============================================================================
/** Paints nothing; counts the paint calls that reach it. Laid over the whole editor, every
    repaint anywhere in the window reaches it. */
struct RepaintCounter : public juce::Component
{
    RepaintCounter() { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        painted = painted.getUnion (g.getClipBounds());
    }

    int paints = 0;
    juce::Rectangle<int> painted;
};

/** A processor with its editor open in a window, the processor prepared for audio. */
struct OpenEditor
{
    explicit OpenEditor (int scalePercent = 100)
    {
        processor.revealDirectoryHandler = [this] (const juce::File folder) { revealedFolders.add (folder); };
        processor.setUiScalePercent (scalePercent);
        processor.prepareToPlay (48000.0, blockSize);

        editor.reset (processor.createEditor());
        host.addAndMakeVisible (*editor);
        host.addAndMakeVisible (repaints);
        fitHost();
        window = std::make_unique<gui::ScopedDesktopWindow> (host);
        canvas = dynamic_cast<ui::detail::Canvas*> (editor->getChildComponent (0));
    }

    ~OpenEditor() { close(); }

    void close()
    {
        window.reset();
        editor.reset();
        canvas = nullptr;
    }

    void fitHost()
    {
        host.setSize (editor->getWidth(), editor->getHeight());
        repaints.setBounds (host.getLocalBounds());
    }

    ui::detail::CanvasInspector inspect() const { return { *canvas }; }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            inspect().tick();
    }

    /** One block of a sine at amplitude (linear), continuing its phase. */
    void processSine (float amplitude, float frequencyHz = 375.0f)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto sample = amplitude * (float) std::sin (phase);
            phase += juce::MathConstants<double>::twoPi * frequencyHz / 48000.0;

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, sample);
        }

        phase = std::fmod (phase, juce::MathConstants<double>::twoPi);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** Paints every region the window has been asked to repaint, now. */
    void paintPendingRegions()
    {
        if (auto* peer = host.getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    static constexpr int blockSize = 512;

    SLVX4820AudioProcessor processor;
    juce::Array<juce::File> revealedFolders;
    juce::Component host;
    RepaintCounter repaints;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<gui::ScopedDesktopWindow> window;
    ui::detail::Canvas* canvas = nullptr;
    double phase = 0.0;
};

//==============================================================================
/** The front modal window, when it is an alert window. */
inline juce::AlertWindow* frontDialog()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

/** Presses a key in the front dialog as the user would, then lets its callbacks run. */
inline void pressKeyInDialog (int keyCode)
{
    auto* dialog = frontDialog();
    ASSERT_NE (dialog, nullptr);
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (keyCode));
    gui::pumpUntil ([watched = juce::Component::SafePointer<juce::AlertWindow> (dialog)] { return watched == nullptr; });
    gui::pumpMessages (20);
}

/** A key press as the window system delivers it to the front dialog: through its window, to
    whichever of its parts has the keyboard focus, then up to the dialog. Then lets the
    callbacks it started run. */
inline void pressKeyThroughDialogWindow (int keyCode)
{
    auto* dialog = frontDialog();
    ASSERT_NE (dialog, nullptr);
    auto* peer = dialog->getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (juce::KeyPress (keyCode));
    gui::pumpMessages (30);
}

/** Clicks the front dialog's button of that text, then lets its callbacks run. */
inline void clickDialogButton (const juce::String& text)
{
    auto* dialog = frontDialog();
    ASSERT_NE (dialog, nullptr);

    for (auto* child : dialog->getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
        {
            gui::clickButton (*button);
            gui::pumpUntil ([watched = juce::Component::SafePointer<juce::AlertWindow> (dialog)] { return watched == nullptr; });
            gui::pumpMessages (20);
            return;
        }
    }

    FAIL() << "no button " << text;
}

inline juce::File presetFolder() { return slvx4820::userPresetFolder(); }

inline juce::File presetFile (const juce::String& name)
{
    return presetFolder().getChildFile (name + slvx4820::userPresetFileExtension);
}

} // namespace slvx4820::test
