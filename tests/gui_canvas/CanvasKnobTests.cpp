/*
 * Drives the knobs of an open editor with simulated mouse, wheel and host input, and checks what
 * comes out: the parameter value, the gestures reported to the host, and the undo steps. Input
 * goes to the knob, the knob writes its parameter, and a recorder attached to the processor counts
 * gesture begins and ends. The tests call flush() after an edit before they read the undo
 * description. Values are compared in the normalised range 0 to 1 unless a test converts them.
 */
#include "gui_canvas/CanvasTestSupport.h"

namespace
{

using slvx4820::test::GestureRecorder;
using slvx4820::test::OpenEditor;

/** What a host sees of one parameter: its gesture begins and ends, and value changes that came
    while no gesture was open (a host recording automation by touch loses those). */
class ParameterGestureWatch : private juce::AudioProcessorParameter::Listener
{
public:
    // Registers with the parameter for as long as the watch lives, so the parameter must outlive
    // it. Only what happens after construction is counted.
    explicit ParameterGestureWatch (juce::AudioProcessorParameter& parameterToWatch) : parameter (parameterToWatch)
    {
        parameter.addListener (this);
    }

    // Without this the parameter would go on calling a destroyed listener.
    ~ParameterGestureWatch() override { parameter.removeListener (this); }

    // Read directly by the test. A gesture is open while begins is greater than ends.
    int begins = 0;
    int ends = 0;
    int changesInsideGesture = 0;
    int changesOutsideGesture = 0;

private:
    void parameterValueChanged (int, float) override
    {
        // The condition picks which counter to increment. After one begin and no end (1 > 0) a
        // change counts as inside; once the end has arrived (1 and 1) the next change counts as
        // outside.
        ++(begins > ends ? changesInsideGesture : changesOutsideGesture);
    }

    // Counts the two kinds separately, so a begin without its end remains visible as a difference.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
};

/** A band knob of the EQ workspace, found by its component name ("Expanded LF gain"). */
slvx4820::ui::FilmstripKnob* workspaceKnob (slvx4820::ui::EqWorkspace& workspace, const juce::String& name)
{
    // Looks at direct children only and needs both the knob type and the exact name, as labels or
    // other components may sit beside the knobs.
    for (auto* child : workspace.getChildren())
        if (auto* found = dynamic_cast<slvx4820::ui::FilmstripKnob*> (child); found != nullptr && found->getName() == name)
            return found;

    // No match gives null, which callers check before using the result.
    return nullptr;
}

// One open editor with a gesture recorder for each test. The helpers take an id, so that a test
// can name the same control as a knob and as a parameter.
class CanvasKnobs : public ::testing::Test
{
protected:
    slvx4820::ui::FilmstripKnob& knob (const char* id) { return open.inspect().knob (id); }

    float normalised (const char* id) { return open.parameter (id).getValue(); }

    // Changes the parameter and tells its listeners, but opens no gesture. The tests use it both
    // to set a starting value and to play the part of host automation.
    void setNormalised (const char* id, float value) { open.parameter (id).setValueNotifyingHost (value); }

    // Must be declared before the recorder, which is built from its processor. Members are
    // destroyed in reverse order, so the recorder goes first.
    OpenEditor open;
    GestureRecorder gestures { open.processor };
};

//==============================================================================
TEST_F (CanvasKnobs, DragMovesTheParameterInOneGestureAndOneNamedStep)
{
    const auto before = normalised ("input.trimDb");
    // 125 pixels are half the knob's travel, so a full sweep takes 250.
    open.input->dragUp (knob ("input.trimDb"), 125.0f);

    EXPECT_NEAR (normalised ("input.trimDb"), before + 0.5f, 0.01f);
    // The drag may send many values, but the host must see a single begin, matched by an end.
    EXPECT_EQ (gestures.begins (open.indexOf ("input.trimDb")), 1);
    EXPECT_TRUE (gestures.allPaired());

    open.flush();
    EXPECT_EQ (open.processor.getUndoDescription(), "Input Trim");
    ASSERT_TRUE (open.processor.undo());
    // One undo takes back the whole drag, not just its last movement.
    EXPECT_NEAR (normalised ("input.trimDb"), before, 1.0e-6f);
}

TEST_F (CanvasKnobs, DoubleClickAndAltClickReturnToTheDefault)
{
    // Both ways of resetting must give the same value, the same undo name and paired gestures.
    for (const bool useAlt : { false, true })
    {
        SCOPED_TRACE (useAlt ? "alt-click" : "double-click");
        setNormalised ("gate.thresholdDb", 0.9f);
        // Opens a separate step, so that undoing the reset comes back to 0.9 and not to the value
        // before the set-up.
        open.processor.beginUndoTransaction ("Set up");

        if (useAlt)
            open.input->click (knob ("gate.thresholdDb"), juce::ModifierKeys::altModifier);
        else
            open.input->doubleClick (knob ("gate.thresholdDb"));

        // Converted to decibels, because the default is easier to recognise there: -40 dB.
        EXPECT_NEAR (open.parameter ("gate.thresholdDb").convertFrom0to1 (normalised ("gate.thresholdDb")), -40.0f, 1.0e-4f);
        EXPECT_TRUE (gestures.allPaired());

        open.flush();
        EXPECT_EQ (open.processor.getUndoDescription(), "Gate Threshold");
        ASSERT_TRUE (open.processor.undo());
        EXPECT_NEAR (normalised ("gate.thresholdDb"), 0.9f, 1.0e-3f);
    }
}

TEST_F (CanvasKnobs, ValueTextsCarryTheirUnitOnce)
{
    // The exact text is compared only where a row supplies one. The general unit rules below the
    // comparison apply to each row.
    struct Case { const char* id; float plain; const char* text; };

    for (const auto& c : { Case { "input.trimDb", 12.0f, "12.0 dB" },
                           Case { "comp.mix", 50.0f, "50.0%" },
                           Case { "comp.shared.ratio", 4.0f, "" },
                           Case { "input.hpfHz", 0.0f, "" } })
    {
        SCOPED_TRACE (c.id);
        auto& k = knob (c.id);
        // The knob's own id may be a layout id such as "comp.shared.ratio", which follows the
        // compressor mode. The property names the parameter it is bound to at the moment, and that
        // one has the label.
        const auto parameterId = k.getProperties()["paramId"].toString();
        const auto text = k.getTextFromValue (c.plain);
        // The unit occurs once if its first and last positions agree. In "12.0 dB" both are 5,
        // while "12.0 dB dB" would give 5 and 8. A text without the unit gives -1 twice and passes
        // too.
        const auto label = open.parameter (parameterId.toRawUTF8()).getLabel();

        if (*c.text != 0)
            EXPECT_EQ (text, c.text);

        // Never a doubled unit, never a unit after "off".
        if (label.isNotEmpty())
            EXPECT_EQ (text.indexOfIgnoreCase (label), text.lastIndexOfIgnoreCase (label)) << text;

        // A text that begins with "off" must consist of that word alone, in either case.
        if (text.startsWithIgnoreCase ("off"))
            EXPECT_TRUE (text.equalsIgnoreCase ("off")) << text;
    }

    // A ratio joins its unit without a space.
    const auto ratio = knob ("comp.shared.ratio").getTextFromValue (4.0);
    // Both ends are checked, so "4.0:1" passes and "4.0 :1" fails.
    EXPECT_TRUE (ratio.startsWith ("4.0") && ratio.endsWith ("0:1")) << ratio;

    // Milliseconds texts already end in their unit.
    const auto hold = knob ("gate.holdMs").getTextFromValue (50.0);
    EXPECT_TRUE (hold.endsWith ("ms")) << hold;
    EXPECT_FALSE (hold.contains ("ms ms")) << hold;
}

TEST_F (CanvasKnobs, WheelBurstIsOneStepAndOneGestureUntilAPause)
{
    const auto index = open.indexOf ("eq.air.amountDb");
    auto inspector = open.inspect();

    // Three events 300 ms apart: one step.
    for (int i = 0; i < 3; ++i)
    {
        // The first and third events lie 600 ms apart, more than the 500 ms limit, and still share
        // a gesture. The idle time therefore has to count from the latest event, not from the
        // first. Ageing the gesture by hand saves the test from really waiting.
        open.input->wheel (knob ("eq.air.amountDb"), 0.1f);
        inspector.ageWheelGesture (300);
    }

    EXPECT_EQ (gestures.begins (index), 1);
    // Still open: no end may be sent while further wheel events could follow.
    EXPECT_EQ (gestures.ends (index), 0);
    // Each event moves 0.1 * 0.15 = 0.015 of the travel, so three of them lead from 0.5 to 0.545.
    EXPECT_NEAR (normalised ("eq.air.amountDb"), 0.5f + 3.0f * 0.015f, 0.002f);

    // A fourth 600 ms after the last opens the next step and gesture.
    inspector.ageWheelGesture (300);
    // The 300 ms left from the loop and the 300 ms just added make 600. This event must first
    // close the old gesture and then begin its own, hence two begins and one end.
    open.input->wheel (knob ("eq.air.amountDb"), 0.1f);
    EXPECT_EQ (gestures.begins (index), 2);
    EXPECT_EQ (gestures.ends (index), 1);

    // The tick closes a gesture idle for more than 500 ms.
    inspector.ageWheelGesture (501);
    // Called directly so that the test does not depend on the timer running. With no further wheel
    // event, this tick is what ends the gesture.
    open.canvas->timerCallback();
    EXPECT_FALSE (inspector.wheelGestureOpen());
    EXPECT_TRUE (gestures.allPaired());

    open.flush();
    EXPECT_EQ (open.processor.getUndoDescription(), "Air Amount");
    ASSERT_TRUE (open.processor.undo());
    // The first undo removes only the fourth event and leaves the 0.545 of the burst. The second
    // one removes the three events together.
    EXPECT_NEAR (normalised ("eq.air.amountDb"), 0.5f + 3.0f * 0.015f, 0.002f);
    ASSERT_TRUE (open.processor.undo());
    EXPECT_NEAR (normalised ("eq.air.amountDb"), 0.5f, 1.0e-6f);
}

TEST_F (CanvasKnobs, WheelOnAnotherKnobOpensANewStepAtOnce)
{
    open.input->wheel (knob ("eq.air.amountDb"), 0.1f);
    // No time passes between the two events, so it is the change of knob that ends the first
    // gesture.
    open.input->wheel (knob ("eq.body.amountDb"), 0.1f);

    EXPECT_EQ (gestures.ends (open.indexOf ("eq.air.amountDb")), 1);
    EXPECT_EQ (gestures.begins (open.indexOf ("eq.body.amountDb")), 1);

    open.flush();
    EXPECT_EQ (open.processor.getUndoDescription(), "Body Amount");
    ASSERT_TRUE (open.processor.undo());
    // The air step is still there after one undo, which shows that the two knobs did not share a
    // step.
    EXPECT_EQ (open.processor.getUndoDescription(), "Air Amount");
}

TEST_F (CanvasKnobs, WheelStepSizes)
{
    // Other knobs: 0.15 of the travel per unit of delta, an eighth of that with Shift.
    open.input->wheel (knob ("tone.tiltDb"), 1.0f);
    // Starts at the middle: 0.5 + 0.15 * 1.0 = 0.65.
    EXPECT_NEAR (normalised ("tone.tiltDb"), 0.65f, 0.005f);
    open.input->wheel (knob ("tone.tiltDb"), -1.0f, juce::ModifierKeys::shiftModifier);
    // 0.15 / 8 = 0.01875, which leaves 0.63125. The tolerance is smaller than that step, so a
    // wheel event that did nothing would fail.
    EXPECT_NEAR (normalised ("tone.tiltDb"), 0.65f - 0.01875f, 0.005f);

    // Drive: one hundredth above or below the nearest hundredth, whatever the delta; momentum
    // events do nothing.
    auto& drive = knob ("sat.driveDb");
    // Set slightly off a hundredth on purpose. The value snaps to 0.50 before the step, so it ends
    // at 0.51, where adding a hundredth to the raw value would give 0.513.
    drive.setValue (drive.proportionOfLengthToValue (0.503), juce::sendNotificationSync);
    open.input->wheel (drive, 3.0f);
    EXPECT_NEAR (drive.valueToProportionOfLength (drive.getValue()), 0.51, 1.0e-3);

    drive.setValue (drive.proportionOfLengthToValue (0.503), juce::sendNotificationSync);
    // The tiny delta gives a full step down to 0.49, just as the delta of 3.0 gave a single step
    // up. Only the sign counts.
    open.input->wheel (drive, -0.01f);
    EXPECT_NEAR (drive.valueToProportionOfLength (drive.getValue()), 0.49, 1.0e-3);

    const auto beforeInertial = drive.getValue();
    // The last argument marks the event as momentum, and the empty braces mean that no modifier
    // key is held.
    open.input->wheel (drive, 1.0f, {}, true);
    EXPECT_EQ (drive.getValue(), beforeInertial);
}

TEST_F (CanvasKnobs, WheelAtTheEndOrDuringADragDoesNothing)
{
    // At the upper end another step up cannot change the value, so neither a gesture nor an undo
    // step may be opened for it.
    setNormalised ("output.trimDb", 1.0f);
    open.processor.beginUndoTransaction ("Set up");
    open.flush();

    open.input->wheel (knob ("output.trimDb"), 1.0f);
    EXPECT_EQ (gestures.begins (open.indexOf ("output.trimDb")), 0);
    EXPECT_FALSE (open.inspect().wheelGestureOpen());

    // While dragging the wheel is ignored.
    auto& trim = knob ("input.trimDb");
    const auto centre = trim.getLocalBounds().toFloat().getCentre();
    open.input->moveTo (trim, centre);
    // Press without moving: the button is down, so the knob counts as being dragged while its
    // value stays put.
    open.input->press (trim, centre);
    const auto during = trim.getValue();
    open.input->wheel (trim, 1.0f);
    EXPECT_EQ (trim.getValue(), during);
    // The release must still close whatever the press opened, which the pairing check confirms.
    open.input->release (trim, centre);

    EXPECT_TRUE (gestures.allPaired());
}

TEST_F (CanvasKnobs, HostAutomationMovesTheKnobWithoutAStepOrGesture)
{
    open.input->dragUp (knob ("input.trimDb"), 50.0f);
    // Taken after the drag, so that any further begin can only come from the knob reacting to the
    // host.
    const auto beginsBefore = gestures.totalBegins();

    // The host automates another parameter: the knob follows, nothing is sent back, and the
    // change joins the step that is open instead of making one.
    setNormalised ("output.trimDb", 0.75f);
    open.flush();
    // Runs what is waiting in the message queue, so that an update posted to the knob has arrived
    // before its value is read.
    slvx4820::test::gui::dispatchPendingMessages();

    EXPECT_NEAR (knob ("output.trimDb").valueToProportionOfLength (knob ("output.trimDb").getValue()), 0.75, 1.0e-4);
    // A knob that answered the host's change with a gesture of its own would raise this count.
    EXPECT_EQ (gestures.totalBegins(), beginsBefore);
    EXPECT_EQ (open.processor.getUndoDescription(), "Input Trim");

    ASSERT_TRUE (open.processor.undo());
    // Both parameters return with a single undo, because the host's change was stored in the step
    // of the drag.
    EXPECT_NEAR (normalised ("output.trimDb"), 0.5f, 1.0e-6f);
    EXPECT_NEAR (normalised ("input.trimDb"), 0.5f, 1.0e-6f);
}

TEST_F (CanvasKnobs, SharedKnobsFollowTheCompressorMode)
{
    // The reference is kept across the mode changes: the same component is bound to another
    // parameter and is not replaced.
    auto& ratio = knob ("comp.shared.ratio");
    auto& autoRelease = open.inspect().autoReleaseToggle();

    struct Case { int mode; const char* ratioId; const char* attackId; const char* releaseId; bool autoEnabled; };

    // TUBE comes last so that the drag after the loop meets that mode.
    for (const auto& c : { Case { 0, "comp.fet.ratio", "comp.fet.attackMs", "comp.fet.releaseMs", false },
                           Case { 2, "comp.vca.ratio", "comp.vca.attackMs", "comp.vca.releaseMs", true },
                           Case { 1, "comp.tube.ratio", "comp.tube.attackMs", "comp.tube.releaseMs", false } })
    {
        SCOPED_TRACE (c.mode);
        // Three modes are spread over 0 to 1, so mode 1 is sent as 0.5 and mode 2 as 1.0.
        setNormalised ("comp.mode", c.mode / 2.0f);

        EXPECT_EQ (ratio.getProperties()["paramId"].toString(), c.ratioId);
        EXPECT_EQ (knob ("comp.shared.attackMs").getProperties()["paramId"].toString(), c.attackId);
        EXPECT_EQ (knob ("comp.shared.releaseMs").getProperties()["paramId"].toString(), c.releaseId);

        auto& ratioParameter = open.parameter (c.ratioId);
        EXPECT_NEAR (ratio.getValue(), ratioParameter.convertFrom0to1 (ratioParameter.getValue()), 1.0e-4);
        // The double-click value has to move with the binding, or a reset would apply the default
        // of the previous mode.
        EXPECT_NEAR (ratio.getDoubleClickReturnValue(), ratioParameter.convertFrom0to1 (ratioParameter.getDefaultValue()), 1.0e-4);
        EXPECT_EQ (autoRelease.isEnabled(), c.autoEnabled);
        // The description changes with the enabled state, so only VCA gets the text that starts
        // with "Automatically".
        EXPECT_EQ (autoRelease.getDescription().startsWith ("Automatically"), c.autoEnabled);
    }

    // A drag on the shared knob now edits the TUBE ratio only.
    const auto fetBefore = normalised ("comp.fet.ratio");
    open.input->dragUp (ratio, 50.0f);
    EXPECT_GT (normalised ("comp.tube.ratio"), 0.0f);
    // Compared exactly, since the FET parameter must not be written at all.
    EXPECT_EQ (normalised ("comp.fet.ratio"), fetBefore);
    open.flush();
    EXPECT_EQ (open.processor.getUndoDescription(), "TUBE Ratio");
}

TEST_F (CanvasKnobs, GesturesStayPairedWhenTheModeChangesMidDrag)
{
    setNormalised ("comp.mode", 0.0f);
    auto& ratio = knob ("comp.shared.ratio");
    const auto centre = ratio.getLocalBounds().toFloat().getCentre();

    open.input->moveTo (ratio, centre);
    open.input->press (ratio, centre);
    open.input->dragTo (ratio, centre.translated (0.0f, -20.0f));
    // The drag has begun on the FET parameter, so that is the one that needs its end.
    EXPECT_EQ (gestures.begins (open.indexOf ("comp.fet.ratio")), 1);

    setNormalised ("comp.mode", 1.0f); // the host switches to VCA mid-drag
    // The end has to be sent at the switch. After it the knob is bound to the VCA parameter, and
    // the later release would not reach the FET one.
    EXPECT_EQ (gestures.ends (open.indexOf ("comp.fet.ratio")), 1);
    EXPECT_FALSE (ratio.isDragging());

    const auto vcaBefore = normalised ("comp.vca.ratio");
    // The button is still held, so the mouse goes on sending drag events to a knob whose drag was
    // cancelled.
    open.input->dragTo (ratio, centre.translated (0.0f, -60.0f));
    open.input->release (ratio, centre.translated (0.0f, -60.0f));

    EXPECT_EQ (normalised ("comp.vca.ratio"), vcaBefore) << "the old drag must not move the new parameter";
    EXPECT_TRUE (gestures.allPaired());
}

//==============================================================================
// An Alt-click resets the knob; the drag that follows it must not write the parameter outside a
// host gesture or the undo step the reset opened.

TEST_F (CanvasKnobs, AltClickThenDragIsOneGestureAndOneUndoStep)
{
    // The same kind of knob is tested in two places. The foundation parameter is called "EQ LF
    // gain" when it is edited in the workspace, so the undo name depends on the place and not only
    // on the parameter.
    struct Case { const char* where; const char* parameterId; const char* undoName; };

    for (const auto& c : { Case { "panel", "gate.thresholdDb", "Gate Threshold" },
                           Case { "workspace", "eq.foundation.amountDb", "EQ LF gain" } })
    {
        SCOPED_TRACE (c.where);
        const bool inWorkspace = juce::String (c.where) == "workspace";
        open.inspect().setEqExpanded (inWorkspace);

        auto* target = inWorkspace ? workspaceKnob (open.inspect().eqWorkspace(), "Expanded LF gain") : &knob (c.parameterId);
        ASSERT_NE (target, nullptr);
        // Also requires the parents to be visible, which catches a workspace that did not open.
        ASSERT_TRUE (target->isShowing());

        auto& parameter = open.parameter (c.parameterId);
        // Opened before the value is set, so 0.9 belongs to "Set up". That step stays in the
        // history and can be recognised after the undo.
        open.processor.beginUndoTransaction ("Set up");
        setNormalised (c.parameterId, 0.9f);

        // Created after the set-up, because the write of 0.9 has no gesture and would otherwise
        // count as a change outside one.
        ParameterGestureWatch watch (parameter);
        const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
        const auto centre = target->getLocalBounds().toFloat().getCentre();
        open.input->moveTo (*target, centre);
        open.input->press (*target, centre, alt);

        // Five moves of 20 pixels make 100 in all. On a knob with 250 pixels of travel that would
        // be a clear change of 0.4, so a drag that was not ignored cannot hide in the tolerance.
        for (int step = 1; step <= 5; ++step)
            open.input->dragTo (*target, centre.translated (0.0f, -20.0f * static_cast<float> (step)), alt);

        // Alt is already up here, so the end of the gesture must not depend on the key still being
        // held.
        open.input->release (*target, centre.translated (0.0f, -100.0f));

        EXPECT_NEAR (parameter.getValue(), parameter.getDefaultValue(), 1.0e-6f) << "the reset stands; the drag wrote nothing";
        EXPECT_EQ (watch.begins, 1);
        EXPECT_EQ (watch.ends, 1);
        EXPECT_EQ (watch.changesOutsideGesture, 0);
        // The reset itself has to arrive within the gesture. Without this check, a missing
        // notification would pass unnoticed.
        EXPECT_GE (watch.changesInsideGesture, 1);
        EXPECT_FALSE (target->isDragging());

        open.flush();
        EXPECT_EQ (open.processor.getUndoDescription(), c.undoName);
        ASSERT_TRUE (open.processor.undo());
        EXPECT_NEAR (normalised (c.parameterId), 0.9f, 1.0e-3f);
        EXPECT_EQ (open.processor.getUndoDescription(), "Set up") << "one step, not two";
    }

    open.inspect().setEqExpanded (false);
    EXPECT_TRUE (gestures.allPaired());
}

//==============================================================================
// A screen reader names a knob by its accessible title.

TEST_F (CanvasKnobs, EveryKnobHasItsAccessibleTitle)
{
    // The first field is a layout id in the panel table and a component name in the workspace
    // table.
    struct Row { const char* knob; const char* title; };

    // Panel knobs by layout id, with the compressor in its default VCA mode; workspace knobs by
    // component name.
    const Row panel[] {
        { "input.trimDb", "Input Trim" },
        { "input.hpfHz", "Input HPF" },
        { "input.lpfHz", "Input LPF" },
        { "gate.thresholdDb", "Gate Threshold" },
        { "gate.rangeDb", "Gate Range" },
        { "gate.holdMs", "Gate Hold" },
        { "gate.attackMs", "Gate Attack" },
        { "gate.releaseMs", "Gate Release" },
        { "gate.scHpfHz", "Gate SC HPF" },
        { "gate.scLpfHz", "Gate SC LPF" },
        { "comp.thresholdDb", "Compressor Threshold" },
        { "comp.makeupDb", "Compressor Makeup" },
        { "comp.mix", "Compressor Mix" },
        { "comp.scHpfHz", "Compressor SC HPF" },
        { "comp.scGainDb", "Sidechain Gain" },
        { "comp.shared.ratio", "VCA Ratio" },
        { "comp.shared.attackMs", "VCA Attack" },
        { "comp.shared.releaseMs", "VCA Release" },
        { "eq.air.amountDb", "Air Amount" },
        { "eq.air.frequency", "Air Frequency" },
        { "eq.focus.amountDb", "Focus Amount" },
        { "eq.focus.frequency", "Focus Frequency" },
        { "eq.focus.q", "Focus Q" },
        { "eq.body.amountDb", "Body Amount" },
        { "eq.body.frequency", "Body Frequency" },
        { "eq.body.q", "Body Q" },
        { "eq.foundation.amountDb", "Foundation Amount" },
        { "eq.foundation.frequency", "Foundation Frequency" },
        { "tone.tiltDb", "Tone Tilt" },
        { "sat.driveDb", "Sat Drive" },
        { "sat.character", "Sat Character" },
        { "output.trimDb", "Output Trim" },
    };

    // The "Expanded" prefix belongs to the component name only and must not be part of the title.
    const Row workspace[] {
        { "Expanded LF gain", "LF gain" },
        { "Expanded LF frequency", "LF frequency" },
        { "Expanded LMF gain", "LMF gain" },
        { "Expanded LMF frequency", "LMF frequency" },
        { "Expanded LMF Q", "LMF Q" },
        { "Expanded HMF gain", "HMF gain" },
        { "Expanded HMF frequency", "HMF frequency" },
        { "Expanded HMF Q", "HMF Q" },
        { "Expanded HF gain", "HF gain" },
        { "Expanded HF frequency", "HF frequency" },
    };

    const auto spokenTitle = [] (juce::Component& component)
    {
        // A component without a handler yields a text that matches none of the titles, so the test
        // reports a mismatch and does not dereference null.
        auto* handler = component.getAccessibilityHandler();
        return handler != nullptr ? handler->getTitle() : juce::String ("(not accessible)");
    };

    // Makes the table complete: a knob added to the panel without a title row fails here.
    EXPECT_EQ (open.inspect().knobs().size(), std::size (panel));

    for (const auto& row : panel)
        EXPECT_EQ (spokenTitle (knob (row.knob)), row.title) << row.knob;

    for (const auto& row : workspace)
    {
        // The workspace is not opened for this. Its knobs are found as children while it is
        // hidden.
        auto* found = workspaceKnob (open.inspect().eqWorkspace(), row.knob);
        ASSERT_NE (found, nullptr) << row.knob;
        EXPECT_EQ (spokenTitle (*found), row.title) << row.knob;
    }

    // The shared knobs take the names of the mode they are bound to; the value text stays the
    // slider's own.
    setNormalised ("comp.mode", 0.0f);
    // The title must change as soon as the mode does, with nothing flushed or dispatched in
    // between.
    EXPECT_EQ (spokenTitle (knob ("comp.shared.ratio")), "FET Ratio");
    EXPECT_EQ (spokenTitle (knob ("comp.shared.releaseMs")), "FET Release");

    auto* value = knob ("comp.makeupDb").getAccessibilityHandler()->getValueInterface();
    ASSERT_NE (value, nullptr);
    // The spoken value has to equal the text the knob itself makes, so that a title of its own
    // does not cost it the unit and formatting.
    EXPECT_EQ (value->getCurrentValueAsString(), knob ("comp.makeupDb").getTextFromValue (knob ("comp.makeupDb").getValue()));
}

} // namespace
