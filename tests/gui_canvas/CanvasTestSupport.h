/*
 * Lets GUI tests open the plug-in's editor in a real window, act on its canvas as a user would,
 * and read back both the canvas's state and what the host is told. OpenEditor owns the processor,
 * editor, window and input, built in that order and torn down in reverse. Tests pick a control
 * through the inspector it hands out and pass it to WindowInput, which turns points inside the
 * control into timed peer events. GestureRecorder listens to the processor meanwhile.
 */
#pragma once

#include "gui_support/GuiTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "ui/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

namespace slvx4820::ui::detail
{

/** The canvas's members as the tests need them. */
struct CanvasInspector
{
    // Held by reference, so an inspector is valid only while the canvas lives. Constness does not
    // pass through a reference, which lets the const methods below hand out mutable controls.
    Canvas& canvas;

    FilmstripKnob& knob (const juce::String& layoutId) const { return *canvas.knobs.at (layoutId); }
    const auto& knobs() const { return canvas.knobs; }

    SegmentSwitch& gateModeSwitch() const { return canvas.gateModeSwitch; }
    SegmentSwitch& compModeSwitch() const { return canvas.compModeSwitch; }
    SegmentSwitch& slopeSwitch() const { return canvas.slopeSwitch; }
    SegmentSwitch& eqModeSwitch() const { return canvas.eqModeSwitch; }
    SegmentSwitch& abSwitch() const { return canvas.abSwitch; }

    StencilToggle& gateInToggle() const { return canvas.gateInToggle; }
    StencilToggle& eqInToggle() const { return canvas.eqInToggle; }
    StencilToggle& compInToggle() const { return canvas.compInToggle; }
    StencilToggle& extScToggle() const { return canvas.extScToggle; }
    StencilToggle& preEqToggle() const { return canvas.preEqToggle; }
    StencilToggle& keyListenToggle() const { return canvas.keyListenToggle; }
    StencilToggle& bypassToggle() const { return canvas.bypassToggle; }
    StencilToggle& polarityToggle() const { return canvas.polarityToggle; }
    StencilToggle& autoReleaseToggle() const { return canvas.autoReleaseToggle; }
    StencilToggle& undoButton() const { return canvas.undoButton; }
    StencilToggle& redoButton() const { return canvas.redoButton; }
    StencilToggle& copyButton() const { return canvas.copyButton; }

    GrStepLamps& grStepLamps() const { return canvas.grStepLamps; }
    FilmstripMeter& grNeedle() const { return canvas.grNeedle; }
    GateKeyMeter& gateKeyMeter() const { return canvas.gateKeyMeter; }
    LevelBars& levelBars() const { return canvas.levelBars; }
    TransportSafeComboBox& presetBox() const { return canvas.presetBox; }
    TransportSafeComboBox& sizeBox() const { return canvas.sizeBox; }
    PresetStepButton& previousPresetButton() const { return canvas.previousPresetButton; }
    PresetStepButton& nextPresetButton() const { return canvas.nextPresetButton; }
    KnobBubble& bubble() const { return canvas.bubble; }
    EqAnalyzer& eqAnalyzer() const { return canvas.eqAnalyzer; }
    EqWorkspace& eqWorkspace() const { return canvas.eqWorkspace; }
    void setEqExpanded (bool expanded) const { canvas.setEqExpanded (expanded); }
    size_t numPresetDialogs() const { return canvas.presetDialogs.size(); }
    void openSaveDialog() const { canvas.promptSaveUserPreset(); }
    ClipLamp& inputClipLamp() const { return canvas.inputClipLamp; }
    ClipLamp& outputClipLamp() const { return canvas.outputClipLamp; }

    bool wheelGestureOpen() const { return canvas.wheelGesture.parameter != nullptr; }

    /** Makes the open wheel gesture's last step `milliseconds` older, as if time had passed. */
    void ageWheelGesture (uint32_t milliseconds) const { canvas.wheelGesture.lastStepTime -= milliseconds; }

    const std::map<juce::Component*, juce::String>& hintTexts() const { return canvas.hintTexts; }
    juce::Component* hoverHintTarget() const { return canvas.hoverHint.component; }
    bool hoverHintShowing() const { return canvas.hoverHint.showing; }

    /** Pretends the pointer has rested on the hovered control long enough for its hint. */
    void ageHoverHint (uint32_t milliseconds) const { canvas.hoverHint.startTime -= milliseconds; }

    /** One tick of the canvas's 60 Hz timer. */
    void tick() const { canvas.timerCallback(); }

    size_t numWatchedAncestors() const { return canvas.watchedAncestors.size(); }

    /** What the tick does when the processor's header state changed. */
    void refreshHeader() const { canvas.refreshHeaderState(); }
};

} // namespace slvx4820::ui::detail

namespace slvx4820::test
{

/** Records what the host sees of parameter gestures: begins and ends per parameter index, and
    whether an end ever came without its begin. */
class GestureRecorder : private juce::AudioProcessorListener
{
public:
    // The processor must outlive the recorder, whose destructor unregisters from it. A gesture
    // already open at this point was not counted, so its end will show up as unmatched.
    explicit GestureRecorder (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~GestureRecorder() override { processor.removeListener (this); }

    int begins (int index) const { return count (beginCounts, index); }
    int ends (int index) const { return count (endCounts, index); }

    int totalBegins() const { return total (beginCounts); }
    int totalEnds() const { return total (endCounts); }

    /** Every begin has its end, and no end came before its begin. */
    bool allPaired() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Comparing whole maps checks each index by itself, so a spare begin on one parameter
        // cannot hide a spare end on another. The flag adds the order: an end followed by its
        // begin leaves both counts at 1, yet the result is false.
        return beginCounts == endCounts && ! unmatchedEnd;
    }

    int changes (int index) const { return count (changeCounts, index); }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // Listener callbacks arrive on whichever thread changes the parameter, so writers and
        // readers of the counts share one mutex.
        const std::lock_guard<std::mutex> lock (mutex);
        ++changeCounts[index];
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++beginCounts[index];
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++endCounts[index];
        // Reading beginCounts[index] adds a zero entry when no begin was seen, so a first end
        // compares 1 > 0. The flag stays set, since a later begin would even out the counts.
        unmatchedEnd = unmatchedEnd || endCounts[index] > beginCounts[index];
    }

    int count (const std::map<int, int>& counts, int index) const
    {
        // Callers pass the map without reading it, so this lock covers the whole lookup. The mutex
        // is not recursive: never call this with it held.
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = counts.find (index);
        return found == counts.end() ? 0 : found->second;
    }

    int total (const std::map<int, int>& counts) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        int sum = 0;
        for (const auto& entry : counts)
            sum += entry.second;
        return sum;
    }

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    std::map<int, int> beginCounts, endCounts, changeCounts;
    bool unmatchedEnd = false;
};

//==============================================================================
/** Input as a user makes it: mouse events handed to the window's peer at the position of a
    point of some component inside it, so that JUCE's own hit testing, transforms, mouse
    listeners and click counting all take part. */
class WindowInput
{
public:
    explicit WindowInput (juce::Component& windowToUse) : window (windowToUse) {}

    void press (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods = {})
    {
        // Set before sending, so that send() adds the left button and JUCE takes the change from
        // up to down as the press.
        buttonHeld = true;
        send (target, local, mods);
    }

    /** Moves the mouse; a button pressed before stays down (a drag). */
    void moveTo (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods = {})
    {
        send (target, local, mods);
    }

    void dragTo (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods = {})
    {
        send (target, local, mods);
    }

    void release (juce::Component& target, juce::Point<float> local)
    {
        // The event goes out with no button and no keys, so keys given to press() are up again by
        // now.
        buttonHeld = false;
        send (target, local, {});
    }

    void click (juce::Component& target, juce::ModifierKeys mods = {})
    {
        const auto centre = centreOf (target);
        moveTo (target, centre);
        press (target, centre, mods);
        release (target, centre);
    }

    /** Press at the centre, drag up by `pixels` in `steps` moves, release. */
    void dragUp (juce::Component& target, float pixels, int steps = 5)
    {
        const auto centre = centreOf (target);
        moveTo (target, centre);
        press (target, centre);

        // Offsets count from the centre: 60 pixels in 5 steps go to -12, -24, -36, -48 and -60, so
        // the release lands where the last move did. They are the target's own pixels, which a
        // transform may scale in the window.
        for (int i = 1; i <= steps; ++i)
            dragTo (target, centre.translated (0.0f, -pixels * static_cast<float> (i) / static_cast<float> (steps)));

        release (target, centre.translated (0.0f, -pixels));
    }

    void doubleClick (juce::Component& target)
    {
        // Each click() is a move, a press and a release at least 20 ms apart, so the second press
        // comes at least 60 ms after the first. Separate click() calls in a row can pair up
        // likewise.
        click (target);
        click (target);
    }

    void wheel (juce::Component& target, float deltaY, juce::ModifierKeys mods = {}, bool inertial = false)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = inertial;

        moveTo (target, centreOf (target), mods);
        // handleMouseWheel() takes no modifiers, so they travel through this global. Keeping the
        // held button in it allows a wheel turn during a drag.
        juce::ModifierKeys::currentModifiers = buttonHeld ? mods.withFlags (juce::ModifierKeys::leftButtonModifier) : mods;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, windowPoint (target, centreOf (target)),
                                 nextTime(), details);
        // Otherwise keys held for the wheel would still read as down to code that asks afterwards.
        juce::ModifierKeys::currentModifiers = {};
    }

    static juce::Point<float> centreOf (juce::Component& target) { return target.getLocalBounds().toFloat().getCentre(); }

private:
    juce::ComponentPeer& peer()
    {
        auto* found = window.getPeer();
        jassert (found != nullptr);
        return *found;
    }

    juce::Point<float> windowPoint (juce::Component& target, juce::Point<float> local)
    {
        // getLocalPoint() applies the transforms between the two, so a point in a knob's own
        // pixels still lands on it when the canvas is scaled.
        return window.getLocalPoint (&target, local);
    }

    void send (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods)
    {
        if (buttonHeld)
            mods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);

        // Code that asks JUCE for the current modifiers, and not for the event's, must see the
        // same state. It stays set after the event.
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, windowPoint (target, local), mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, nextTime());
    }

    // Stamps rise even when the clock has not moved: after 1000, a clock at 1005 gives 1020 and a
    // clock at 1300 gives 1300.
    juce::int64 nextTime()
    {
        // Steady, close together: consecutive clicks count as a double click.
        time = std::max (time + 20, juce::Time::currentTimeMillis());
        return time;
    }

    juce::Component& window;
    juce::int64 time = 0;
    bool buttonHeld = false;
};

//==============================================================================
/** A processor with its editor open in a window of its own. */
struct OpenEditor
{
    explicit OpenEditor (int scalePercent = 100)
    {
        // Set before the editor exists, so it is created with the scale in place.
        processor.setUiScalePercent (scalePercent);
        editor.reset (processor.createEditor());
        window = std::make_unique<gui::ScopedDesktopWindow> (*editor);
        // The canvas is expected as the editor's first child. Anything else there makes this null,
        // and inspect() must not be called then.
        canvas = dynamic_cast<ui::detail::Canvas*> (editor->getChildComponent (0));
        input = std::make_unique<WindowInput> (*editor);
    }

    ~OpenEditor()
    {
        close();
    }

    void close()
    {
        // Input and window refer to the editor, so they go before it. Do not call inspect()
        // afterwards, as the canvas pointer is null. The processor stays and can still be read. A
        // second call, as from the destructor, finds nothing left to do.
        input.reset();
        window.reset();
        editor.reset();
        canvas = nullptr;
    }

    ui::detail::CanvasInspector inspect() const { return { *canvas }; }

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* found = processor.getValueTreeState().getParameter (id);
        jassert (found != nullptr);
        return *found;
    }

    int indexOf (const char* id) { return parameter (id).getParameterIndex(); }

    /** Clicks segment `index` of a switch where the user would. */
    void clickSegment (ui::SegmentSwitch& segmentSwitch, int index)
    {
        const auto bounds = segmentSwitch.getLocalBounds().toFloat();
        const auto count = static_cast<float> (segmentSwitch.getNumSegments());
        // Segments count as equal shares, and the added 0.5 aims at the middle of one. In a
        // horizontal switch 90 wide with 3 segments, index 1 gives 90 * 1.5 / 3 = 45 and index 2
        // gives 75. The index starts at 0.
        const auto point = segmentSwitch.vertical
                               ? juce::Point<float> (bounds.getCentreX(), bounds.getHeight() * (static_cast<float> (index) + 0.5f) / count)
                               : juce::Point<float> (bounds.getWidth() * (static_cast<float> (index) + 0.5f) / count, bounds.getCentreY());
        // click() would not do here, since it aims at the centre of the whole switch.
        input->moveTo (segmentSwitch, point);
        input->press (segmentSwitch, point);
        input->release (segmentSwitch, point);
    }

    /** Writes pending parameter values into the tree, as the next undo step would. */
    void flush() { [[maybe_unused]] const auto state = processor.getValueTreeState().copyState(); }

    SLVX4820AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<gui::ScopedDesktopWindow> window;
    ui::detail::Canvas* canvas = nullptr;
    std::unique_ptr<WindowInput> input;
};

} // namespace slvx4820::test
