/*
 * Checks that each listed edit on the canvas becomes one undo step with the expected name, and
 * that one undo takes all of it back. The edits are data: how to perform each, the step's name and
 * the parameters it changes. The test runs once per case on a fresh processor and editor, then
 * goes undo, redo, undo and compares the values.
 */
#include "gui_canvas/CanvasTestSupport.h"

#include <functional>
#include <map>
#include <vector>

namespace
{

using slvx4820::test::GestureRecorder;
using slvx4820::test::OpenEditor;

struct UndoNameCase
{
    // Also the gtest case name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* edit;
    std::function<void (OpenEditor&)> perform;
    const char* stepName;
    // Parameter ids, not layout ids: dragging the knob comp.shared.attackMs is listed as
    // comp.vca.attackMs. Each one listed must really move, since the test also requires a changed
    // value.
    std::vector<const char*> changedParameters; // all restored by one undo
};

void PrintTo (const UndoNameCase& c, std::ostream* os) { *os << c.edit; }

const std::vector<UndoNameCase>& undoNameCases()
{
    static const std::vector<UndoNameCase> cases {
        { "knob_drag", [] (OpenEditor& o) { o.input->dragUp (o.inspect().knob ("comp.thresholdDb"), 60.0f); }, "Compressor Threshold", { "comp.thresholdDb" } },
        { "knob_double_click", [] (OpenEditor& o)
          {
              // Moves the value first, so that the double click has something to change. The
              // transaction begun afterwards keeps this out of the step under test.
              o.parameter ("sat.character").setValueNotifyingHost (1.0f);
              o.processor.beginUndoTransaction ("Set up");
              o.input->doubleClick (o.inspect().knob ("sat.character"));
          }, "Sat Character", { "sat.character" } },
        { "wheel_burst", [] (OpenEditor& o)
          {
              for (int i = 0; i < 4; ++i)
                  o.input->wheel (o.inspect().knob ("gate.releaseMs"), 0.05f);
          }, "Gate Release", { "gate.releaseMs" } },
        { "shared_knob_drag", [] (OpenEditor& o) { o.input->dragUp (o.inspect().knob ("comp.shared.attackMs"), 40.0f); }, "VCA Attack", { "comp.vca.attackMs" } },
        { "gate_mode", [] (OpenEditor& o) { o.clickSegment (o.inspect().gateModeSwitch(), 1); }, "Gate Mode", { "gate.mode" } },
        { "filter_slope", [] (OpenEditor& o) { o.clickSegment (o.inspect().slopeSwitch(), 1); }, "Filter Slope", { "input.filterSlope" } },
        { "compressor_mode", [] (OpenEditor& o)
          {
              // The mode change is expected to write the comp.fet ratio, attack and release too,
              // so the VCA values are moved beforehand and one undo has four parameters to put
              // back.
              o.parameter ("comp.vca.ratio").setValueNotifyingHost (0.9f);
              o.parameter ("comp.vca.attackMs").setValueNotifyingHost (0.3f);
              o.parameter ("comp.vca.releaseMs").setValueNotifyingHost (0.8f);
              o.processor.beginUndoTransaction ("Set up");
              o.clickSegment (o.inspect().compModeSwitch(), 0);
          }, "Change compressor mode", { "comp.mode", "comp.fet.ratio", "comp.fet.attackMs", "comp.fet.releaseMs" } },
        { "eq_character_panel", [] (OpenEditor& o) { o.clickSegment (o.inspect().eqModeSwitch(), 2); }, "Change EQ character", { "eq.mode" } },
        { "eq_character_workspace", [] (OpenEditor& o) { o.inspect().eqWorkspace().onModeSelected (2); }, "Change EQ character", { "eq.mode" } },
        { "gate_in", [] (OpenEditor& o) { o.input->click (o.inspect().gateInToggle()); }, "Gate Bypass", { "gate.bypass" } },
        { "eq_in", [] (OpenEditor& o) { o.input->click (o.inspect().eqInToggle()); }, "EQ Bypass", { "eq.bypass" } },
        { "comp_in", [] (OpenEditor& o) { o.input->click (o.inspect().compInToggle()); }, "Compressor Bypass", { "comp.bypass" } },
        { "ext_sc", [] (OpenEditor& o) { o.input->click (o.inspect().extScToggle()); }, "External Sidechain", { "comp.externalSc" } },
        { "pre_eq", [] (OpenEditor& o) { o.input->click (o.inspect().preEqToggle()); }, "Comp Pre EQ", { "comp.preEq" } },
        { "key_listen", [] (OpenEditor& o) { o.input->click (o.inspect().keyListenToggle()); }, "Key Listen", { "comp.keyListen" } },
        { "global_bypass", [] (OpenEditor& o) { o.input->click (o.inspect().bypassToggle()); }, "Global Bypass", { "global.bypass" } },
        { "polarity", [] (OpenEditor& o) { o.input->click (o.inspect().polarityToggle()); }, "Polarity Invert", { "input.polarityInvert" } },
        { "auto_release", [] (OpenEditor& o) { o.input->click (o.inspect().autoReleaseToggle()); }, "VCA Auto Release", { "comp.vca.autoRelease" } },
    };

    return cases;
}

class CanvasUndoNames : public ::testing::TestWithParam<UndoNameCase>
{
protected:
    OpenEditor open;
    // Declared after the editor so that it is destroyed first, while the processor it unregisters
    // from still exists.
    GestureRecorder gestures { open.processor };
};

TEST_P (CanvasUndoNames, EachEditIsOneNamedStepThatOneUndoReverts)
{
    const auto& c = GetParam();

    // Whatever the edit's set-up changes belongs to the step before it.
    std::map<juce::String, float> before;
    // Called after the first undo, not before perform(): for sat.character it must hold the 1.0
    // from the set-up, not the value the processor started with.
    const auto recordBefore = [&]
    {
        for (const auto* id : c.changedParameters)
            before[id] = open.parameter (id).getValue();
    };

    c.perform (open);
    // Parameter values reach the tree late, and undo works on the tree, so an unflushed edit could
    // be missing from the step.
    open.flush();
    EXPECT_EQ (open.processor.getUndoDescription(), c.stepName);

    // Undo, note the values, redo: the step changed exactly those parameters.
    ASSERT_TRUE (open.processor.undo());
    recordBefore();
    ASSERT_TRUE (open.processor.redo());

    // Without this check, a case whose edit did nothing would pass the comparison after the second
    // undo.
    for (const auto* id : c.changedParameters)
        EXPECT_NE (open.parameter (id).getValue(), before[id]) << id;

    ASSERT_TRUE (open.processor.undo());

    for (const auto* id : c.changedParameters)
        EXPECT_EQ (open.parameter (id).getValue(), before[id]) << id;

    // A wheel burst closes on the tick once it has been idle.
    open.inspect().ageWheelGesture (600);
    // Called by hand instead of waiting for the timer. The pairing check must follow it, or the
    // wheel case's gesture would still be open.
    open.canvas->timerCallback();
    EXPECT_TRUE (gestures.allPaired());
}

INSTANTIATE_TEST_SUITE_P (Edits, CanvasUndoNames, ::testing::ValuesIn (undoNameCases()),
                          [] (const auto& info) { return std::string (info.param.edit); });

} // namespace
