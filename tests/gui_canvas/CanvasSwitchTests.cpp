/*
 * Clicks the panel's toggles and segment switches, sends host changes to the same parameters, and
 * checks that control, parameter, gestures and undo history agree. A click must make one paired
 * gesture and one undo step, while a host change must move the control without opening a gesture.
 * Tests that compare values after an undo first begin an undo transaction, so that the undo takes
 * back the click and not the set-up. The inspector reaches the controls inside the open editor.
 */
#include "gui_canvas/CanvasTestSupport.h"

#include <functional>

namespace
{

using slvx4820::test::GestureRecorder;
using slvx4820::test::OpenEditor;
using slvx4820::ui::detail::CanvasInspector;

class CanvasSwitches : public ::testing::Test
{
protected:
    float normalised (const char* id) { return open.parameter (id).getValue(); }
    // Changes the parameter as a host does, with no begin or end around it, so the recorder's
    // counts stay put unless the editor answers with a gesture of its own.
    void setNormalised (const char* id, float value) { open.parameter (id).setValueNotifyingHost (value); }

    OpenEditor open;
    GestureRecorder gestures { open.processor };
};

//==============================================================================
struct ToggleCase
{
    const char* member;
    // Takes the inspector at run time, because the table is built before any editor exists to
    // point into.
    std::function<slvx4820::ui::StencilToggle& (const CanvasInspector&)> toggle;
    const char* parameterId;
    // True where the button shows the opposite of its parameter. With gate.bypass at 0, (0 >= 0.5)
    // != true makes the button lit; with comp.preEq, which is not inverted, 0 makes it dark.
    bool inverted;
};

// GoogleTest finds this by argument lookup and prints the name; otherwise it would dump the
// struct's raw bytes.
void PrintTo (const ToggleCase& c, std::ostream* os) { *os << c.member; }

// The explicit reference return types matter: without them each lambda would deduce a value and
// try to copy the component, which JUCE components do not allow.
const ToggleCase toggleCases[] {
    { "gateInToggle", [] (auto& c) -> slvx4820::ui::StencilToggle& { return c.gateInToggle(); }, "gate.bypass", true },
    { "eqInToggle", [] (auto& c) -> slvx4820::ui::StencilToggle& { return c.eqInToggle(); }, "eq.bypass", true },
    { "compInToggle", [] (auto& c) -> slvx4820::ui::StencilToggle& { return c.compInToggle(); }, "comp.bypass", true },
    { "extScToggle", [] (auto& c) -> slvx4820::ui::StencilToggle& { return c.extScToggle(); }, "comp.externalSc", false },
    { "preEqToggle", [] (auto& c) -> slvx4820::ui::StencilToggle& { return c.preEqToggle(); }, "comp.preEq", false },
    { "keyListenToggle", [] (auto& c) -> slvx4820::ui::StencilToggle& { return c.keyListenToggle(); }, "comp.keyListen", false },
    { "bypassToggle", [] (auto& c) -> slvx4820::ui::StencilToggle& { return c.bypassToggle(); }, "global.bypass", false },
    { "polarityToggle", [] (auto& c) -> slvx4820::ui::StencilToggle& { return c.polarityToggle(); }, "input.polarityInvert", false },
    { "autoReleaseToggle", [] (auto& c) -> slvx4820::ui::StencilToggle& { return c.autoReleaseToggle(); }, "comp.vca.autoRelease", false },
};

// CanvasSwitches already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CanvasToggle : public CanvasSwitches, public ::testing::WithParamInterface<ToggleCase>
{
};

TEST_P (CanvasToggle, ClickFlipsTheParameterInOneGesture)
{
    const auto& c = GetParam();
    setNormalised ("comp.mode", 1.0f); // VCA, where Auto is enabled
    // Separates the mode change above from the click, so the undo below takes back the click
    // alone.
    open.processor.beginUndoTransaction ("Set up");
    auto& toggle = c.toggle (open.inspect());

    const auto before = normalised (c.parameterId);
    EXPECT_EQ (toggle.getToggleState(), (before >= 0.5f) != c.inverted);

    open.input->click (toggle);

    EXPECT_EQ (normalised (c.parameterId), before >= 0.5f ? 0.0f : 1.0f);
    EXPECT_EQ (toggle.getToggleState(), (normalised (c.parameterId) >= 0.5f) != c.inverted);
    EXPECT_EQ (gestures.begins (open.indexOf (c.parameterId)), 1);
    EXPECT_TRUE (gestures.allPaired());

    ASSERT_TRUE (open.processor.undo());
    EXPECT_EQ (normalised (c.parameterId), before);
    EXPECT_EQ (toggle.getToggleState(), (before >= 0.5f) != c.inverted);
}

TEST_P (CanvasToggle, HostChangesMoveTheToggleWithoutEchoes)
{
    const auto& c = GetParam();
    auto& toggle = c.toggle (open.inspect());

    // Going 1, 0, 1 moves the parameter both ways whichever value it starts from.
    for (const auto value : { 1.0f, 0.0f, 1.0f })
    {
        setNormalised (c.parameterId, value);
        EXPECT_EQ (toggle.getToggleState(), (value >= 0.5f) != c.inverted);
    }

    EXPECT_EQ (gestures.totalBegins(), 0);
}

INSTANTIATE_TEST_SUITE_P (Toggles, CanvasToggle, ::testing::ValuesIn (toggleCases),
                          [] (const auto& info) { return std::string (info.param.member); });

//==============================================================================
TEST_F (CanvasSwitches, SegmentClicksMakeNamedStepsAndTheSelectedSegmentDoesNothing)
{
    struct Case
    {
        const char* member;
        std::function<slvx4820::ui::SegmentSwitch& (const CanvasInspector&)> segmentSwitch;
        const char* parameterId;
        // Must differ from the index the switch starts on, or the click would do nothing and the
        // row's last check would fail.
        int target;
        const char* undoName;
    };

    const Case cases[] {
        { "gateModeSwitch", [] (auto& c) -> slvx4820::ui::SegmentSwitch& { return c.gateModeSwitch(); }, "gate.mode", 1, "Gate Mode" },
        { "slopeSwitch", [] (auto& c) -> slvx4820::ui::SegmentSwitch& { return c.slopeSwitch(); }, "input.filterSlope", 1, "Filter Slope" },
        { "compModeSwitch", [] (auto& c) -> slvx4820::ui::SegmentSwitch& { return c.compModeSwitch(); }, "comp.mode", 0, "Change compressor mode" },
        { "eqModeSwitch", [] (auto& c) -> slvx4820::ui::SegmentSwitch& { return c.eqModeSwitch(); }, "eq.mode", 2, "Change EQ character" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.member);
        auto& segmentSwitch = c.segmentSwitch (open.inspect());
        auto& parameter = open.parameter (c.parameterId);
        open.processor.beginUndoTransaction ("Set up");
        // Runs before the two baselines are read, so that nothing left over from the previous
        // row's undo is taken for an effect of this row's click.
        open.flush();

        // The segment already shown: nothing at all.
        const auto beginsBefore = gestures.totalBegins();
        const auto descriptionBefore = open.processor.getUndoDescription();
        open.clickSegment (segmentSwitch, segmentSwitch.getSelectedIndex());
        open.flush();
        EXPECT_EQ (gestures.totalBegins(), beginsBefore);
        EXPECT_EQ (open.processor.getUndoDescription(), descriptionBefore);

        const auto before = parameter.getValue();
        open.clickSegment (segmentSwitch, c.target);
        EXPECT_EQ (segmentSwitch.getSelectedIndex(), c.target);
        // The parameter holds a 0 to 1 value, so it is converted back to an index first; eq.mode
        // at 1.0 comes back as 2.
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), static_cast<float> (c.target), 1.0e-6f);
        EXPECT_EQ (gestures.begins (parameter.getParameterIndex()), 1);
        EXPECT_TRUE (gestures.allPaired());

        open.flush();
        EXPECT_EQ (open.processor.getUndoDescription(), c.undoName);
        ASSERT_TRUE (open.processor.undo());
        EXPECT_EQ (parameter.getValue(), before);
        EXPECT_NE (segmentSwitch.getSelectedIndex(), c.target);
    }
}

TEST_F (CanvasSwitches, HostAutomationMovesASwitchWithoutEchoes)
{
    auto& gateMode = open.inspect().gateModeSwitch();
    setNormalised ("gate.mode", 1.0f);
    EXPECT_EQ (gateMode.getSelectedIndex(), 1);
    // The value 1.0 selects the last choice whatever their number: segment 2 here, but segment 1
    // for gate.mode above.
    setNormalised ("eq.mode", 1.0f);
    EXPECT_EQ (open.inspect().eqModeSwitch().getSelectedIndex(), 2);
    EXPECT_EQ (gestures.totalBegins(), 0);
}

TEST_F (CanvasSwitches, CompressorModeChangeCarriesTheSharedPositions)
{
    setNormalised ("comp.mode", 0.0f);
    setNormalised ("comp.fet.ratio", 0.5f);
    setNormalised ("comp.fet.attackMs", 0.2f);
    setNormalised ("comp.fet.releaseMs", 0.7f);
    // Kept for the undo check, because the mode change overwrites these three with the FET
    // positions.
    const auto vcaBefore = std::array<float, 3> { normalised ("comp.vca.ratio"), normalised ("comp.vca.attackMs"), normalised ("comp.vca.releaseMs") };
    open.processor.beginUndoTransaction ("Set up");

    auto& ratioKnob = open.inspect().knob ("comp.shared.ratio");
    // Compared as a position along the knob's travel and not as a ratio, because the knob is about
    // to be switched to another parameter, whose range may differ.
    const auto positionBefore = ratioKnob.valueToProportionOfLength (ratioKnob.getValue());

    open.clickSegment (open.inspect().compModeSwitch(), 2);

    // Normalised positions are what is carried over, so 0.5, 0.2 and 0.7 arrive unchanged.
    EXPECT_NEAR (normalised ("comp.vca.ratio"), 0.5f, 1.0e-6f);
    EXPECT_NEAR (normalised ("comp.vca.attackMs"), 0.2f, 1.0e-6f);
    EXPECT_NEAR (normalised ("comp.vca.releaseMs"), 0.7f, 1.0e-6f);
    EXPECT_NEAR (normalised ("comp.mode"), 1.0f, 1.0e-6f);
    EXPECT_EQ (ratioKnob.getProperties()["paramId"].toString(), "comp.vca.ratio");
    EXPECT_NEAR (ratioKnob.valueToProportionOfLength (ratioKnob.getValue()), positionBefore, 1.0e-4);
    EXPECT_TRUE (gestures.allPaired());

    open.flush();
    EXPECT_EQ (open.processor.getUndoDescription(), "Change compressor mode");
    // A single undo has to take back all four changes: the mode and the three carried values.
    ASSERT_TRUE (open.processor.undo());
    EXPECT_NEAR (normalised ("comp.mode"), 0.0f, 1.0e-6f);
    EXPECT_NEAR (normalised ("comp.vca.ratio"), vcaBefore[0], 1.0e-6f);
    EXPECT_NEAR (normalised ("comp.vca.attackMs"), vcaBefore[1], 1.0e-6f);
    EXPECT_NEAR (normalised ("comp.vca.releaseMs"), vcaBefore[2], 1.0e-6f);
    EXPECT_NEAR (normalised ("comp.fet.ratio"), 0.5f, 1.0e-6f) << "the old mode keeps its own settings";
}

TEST_F (CanvasSwitches, ClicksAndHeaderActionsCloseAnOpenWheelGestureFirst)
{
    auto& air = open.inspect().knob ("eq.air.amountDb");

    // A click on a toggle during a wheel burst: two steps, the wheel's gesture closed first.
    open.input->wheel (air, 0.1f);
    open.input->click (open.inspect().gateInToggle());
    EXPECT_EQ (gestures.ends (open.indexOf ("eq.air.amountDb")), 1);
    EXPECT_FALSE (open.inspect().wheelGestureOpen());
    open.flush();
    EXPECT_EQ (open.processor.getUndoDescription(), "Gate Bypass");

    // Undo during a burst: the next wheel event starts a step of its own rather than joining
    // whatever the undo left open.
    open.input->wheel (air, 0.1f);
    open.inspect().refreshHeader();
    // A disabled button would ignore the click, so the header is refreshed first and this confirms
    // that there is something to undo.
    ASSERT_TRUE (open.inspect().undoButton().isEnabled());
    open.input->click (open.inspect().undoButton());
    EXPECT_FALSE (open.inspect().wheelGestureOpen());
    EXPECT_TRUE (gestures.allPaired());

    open.input->wheel (air, 0.1f);
    open.flush();
    EXPECT_EQ (open.processor.getUndoDescription(), "Air Amount");
    // There have been three wheel calls so far, each with its own begin, since the toggle click
    // and the undo closed the first two gestures.
    EXPECT_EQ (gestures.begins (open.indexOf ("eq.air.amountDb")), 3);

    // A/B, Copy and the preset arrows likewise.
    open.inspect().refreshHeader();
    ASSERT_TRUE (open.inspect().nextPresetButton().isEnabled());

    for (auto* segmentOrButton : { static_cast<juce::Component*> (&open.inspect().abSwitch()),
                                   static_cast<juce::Component*> (&open.inspect().copyButton()),
                                   static_cast<juce::Component*> (&open.inspect().nextPresetButton()) })
    {
        open.input->wheel (air, 0.1f);
        ASSERT_TRUE (open.inspect().wheelGestureOpen());

        // The selected segment ignores clicks, so the other one is clicked: 1 - index turns 0 into
        // 1 and 1 into 0.
        if (auto* ab = dynamic_cast<slvx4820::ui::SegmentSwitch*> (segmentOrButton))
            open.clickSegment (*ab, 1 - ab->getSelectedIndex());
        else
            open.input->click (*segmentOrButton);

        EXPECT_FALSE (open.inspect().wheelGestureOpen());
        EXPECT_TRUE (gestures.allPaired());
    }
}

TEST_F (CanvasSwitches, PreEqChangesRepaintTheOrderChips)
{
    setNormalised ("comp.preEq", 1.0f);
    // The strip starts at canvas x 56, and the rectangles compared below are relative to it: x 80
    // there is x 136 on the canvas.
    const auto compFirst = slvx4820::test::gui::renderComponent (*open.canvas).getClippedImage ({ 56, 10, 218, 32 });
    setNormalised ("comp.preEq", 0.0f);
    const auto eqFirst = slvx4820::test::gui::renderComponent (*open.canvas).getClippedImage ({ 56, 10, 218, 32 });
    EXPECT_TRUE (open.inspect().preEqToggle().getToggleState() == false);

    // The middle and last chips trade labels; the first (GATE) stays.
    const auto differs = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        // getBottom and getRight lie just past the area, so the loops stop before them. For the
        // last chip, 160 + 58 = 218 is exactly the strip's width.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };

    EXPECT_FALSE (differs (compFirst, eqFirst, { 0, 0, 62, 32 }));
    EXPECT_TRUE (differs (compFirst, eqFirst, { 80, 0, 62, 32 }));
    EXPECT_TRUE (differs (compFirst, eqFirst, { 160, 0, 58, 32 }));
}

} // namespace
