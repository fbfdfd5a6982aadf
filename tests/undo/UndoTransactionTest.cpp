/*
 * Drives a processor through editor edits, host automation and multi-parameter gestures, and
 * checks how the changes are grouped into undo steps. A transaction name opens a step, and changes
 * that arrive before the next name belong to it, even when they have not reached the state tree
 * yet. The tests read the grouping from outside: plain parameter values after undo and redo, plus
 * the descriptions of the steps on top of either history. The last part repeats the round trip for
 * continuous parameters, where rounding could otherwise add a step and wipe out the redo history.
 */
#include "presets/ProcessorHarness.h"
#include "support/GestureCounter.h"

#include <thread>

using slvx4820::test::GestureCounter;
using slvx4820::test::ProcessorHarness;

namespace
{

class UndoTransactions : public ProcessorHarness
{
};

//==============================================================================
TEST_F (UndoTransactions, AFreshProcessorHasNothingToUndo)
{
    EXPECT_FALSE (processor->canUndo());
    EXPECT_FALSE (processor->canRedo());
    EXPECT_TRUE (processor->getUndoDescription().isEmpty());
    EXPECT_TRUE (processor->getRedoDescription().isEmpty());
    // On an empty history both calls return false, so a caller can tell that nothing was reverted.
    EXPECT_FALSE (processor->undo());
    EXPECT_FALSE (processor->redo());
}

TEST_F (UndoTransactions, AKnobEditAndHostAutomationInOneStepAreUndoneTogether)
{
    // Gives the history a step below the one under test, so that undoing one step too many would
    // show.
    editorEdit ("comp.mix", 40.0f, "Before");
    const auto mixBefore = plain ("comp.mix");
    const auto tiltBefore = plain ("tone.tiltDb");

    editorEdit ("comp.mix", 70.0f, "Change mix");
    // No transaction is opened between the edit and this change, so it joins "Change mix" although
    // it comes from another thread.
    automateFromHostThread ("tone.tiltDb", 2.5f);
    processor->beginUndoTransaction ("Next"); // no change follows: leaves no empty step

    EXPECT_EQ (processor->getUndoDescription(), "Change mix");
    ASSERT_TRUE (processor->undo());

    EXPECT_FLOAT_EQ (plain ("comp.mix"), mixBefore);
    EXPECT_FLOAT_EQ (plain ("tone.tiltDb"), tiltBefore);
    // "Before" on top shows that a single undo took back both parameters, and that "Next" left
    // nothing behind.
    EXPECT_EQ (processor->getUndoDescription(), "Before");
    EXPECT_EQ (processor->getRedoDescription(), "Change mix");

    ASSERT_TRUE (processor->redo());
    EXPECT_FLOAT_EQ (plain ("comp.mix"), 70.0f);
    EXPECT_FLOAT_EQ (plain ("tone.tiltDb"), 2.5f);
}

TEST_F (UndoTransactions, AChangeMadeBeforeANewTransactionStaysInTheEarlierStep)
{
    editorEdit ("comp.mix", 40.0f, "First");
    automate ("sat.character", 80.0f); // not yet written to the tree
    editorEdit ("eq.air.amountDb", 3.0f, "Second");

    // Takes back "Second" only. Had opening that transaction not first written the pending 80 to
    // the tree, the automation would be undone here too.
    ASSERT_TRUE (processor->undo());
    EXPECT_FLOAT_EQ (plain ("sat.character"), 80.0f) << "the automation belongs to \"First\"";
    EXPECT_FLOAT_EQ (plain ("eq.air.amountDb"), 0.0f);

    // Undoing "First" takes back the automation along with the mix edit, so both return to their
    // starting values, 35 and 100.
    ASSERT_TRUE (processor->undo());
    EXPECT_FLOAT_EQ (plain ("sat.character"), 35.0f);
    EXPECT_FLOAT_EQ (plain ("comp.mix"), 100.0f);
}

TEST_F (UndoTransactions, UndoRightAfterAnUnwrittenChangeRevertsIt)
{
    editorEdit ("comp.thresholdDb", -30.0f, "Threshold");

    // Nothing writes the change out between the edit and this call, so undo has to take in the
    // pending value before it reverts.
    ASSERT_TRUE (processor->undo());
    EXPECT_FLOAT_EQ (plain ("comp.thresholdDb"), -10.0f);
    EXPECT_FALSE (processor->canUndo());
    EXPECT_TRUE (processor->canRedo());
}

//==============================================================================
TEST_F (UndoTransactions, AGestureSetsEachParameterAsOneHostGesture)
{
    GestureCounter mixGestures (parameter ("comp.mix"));
    GestureCounter modeGestures (parameter ("comp.mode"));

    // The values are normalised positions: 0.25 gives a mix of 25.
    processor->setParametersAsGesture ("Reset compressor", { { "comp.mix", 0.25f }, { "comp.mode", 0.0f } });

    EXPECT_FLOAT_EQ (plain ("comp.mix"), 25.0f);
    EXPECT_FLOAT_EQ (plain ("comp.mode"), 0.0f);
    EXPECT_EQ (mixGestures.begins, 1);
    EXPECT_EQ (mixGestures.ends, 1);
    EXPECT_EQ (modeGestures.begins, 1);
    EXPECT_EQ (modeGestures.ends, 1);

    EXPECT_EQ (processor->getUndoDescription(), "Reset compressor");
    ASSERT_TRUE (processor->undo());
    EXPECT_FLOAT_EQ (plain ("comp.mix"), 100.0f);
    EXPECT_FLOAT_EQ (plain ("comp.mode"), 2.0f);
    // One undo restored both parameters and emptied the history, so the gesture made one step
    // rather than one for each parameter.
    EXPECT_FALSE (processor->canUndo());
}

TEST_F (UndoTransactions, AGestureThatChangesNothingRecordsNothing)
{
    GestureCounter modeGestures (parameter ("comp.mode"));
    const auto current = parameter ("comp.mode").getValue();

    // The parameter already holds this value, so the call must neither open a host gesture nor
    // record a step.
    processor->setParametersAsGesture ("Change compressor mode", { { "comp.mode", current } });

    EXPECT_EQ (modeGestures.begins, 0);
    EXPECT_FALSE (processor->canUndo());

    // The transaction is still open: the next recorded change lands in it under its name.
    parameter ("comp.mode").setValueNotifyingHost (0.5f);
    processor->getValueTreeState().copyState(); // the tree's own timer would write it soon
    ASSERT_TRUE (processor->canUndo());
    EXPECT_EQ (processor->getUndoDescription(), "Change compressor mode");
}

TEST_F (UndoTransactions, AGestureSkipsIdsThatNameNoParameter)
{
    // The unknown id comes first, which shows that it is passed over and does not end the loop
    // before the mix is set.
    processor->setParametersAsGesture ("Mixed", { { "comp.noSuchParameter", 0.7f }, { "comp.mix", 0.3f } });

    EXPECT_FLOAT_EQ (plain ("comp.mix"), 30.0f);
    EXPECT_EQ (processor->getUndoDescription(), "Mixed");
}

//==============================================================================
TEST_F (UndoTransactions, TheHistoryKeepsTheThirtyMostRecentSteps)
{
    // One more than the history holds, so exactly the oldest step has to drop out.
    constexpr int steps = 31;

    for (int i = 1; i <= steps; ++i)
        editorEdit ("comp.thresholdDb", -static_cast<float> (i), "Step " + juce::String (i));

    int undone = 0;
    while (processor->canUndo())
    {
        // An assertion rather than an expectation: if undo failed while canUndo stayed true, the
        // loop would never end.
        ASSERT_TRUE (processor->undo());
        ++undone;
    }

    EXPECT_EQ (undone, 30);
    // Steps 31 down to 2 are undone, which leaves the value set by step 1. The last step undone
    // was the second, hence the redo description below.
    EXPECT_FLOAT_EQ (plain ("comp.thresholdDb"), -1.0f) << "the first step can no longer be undone";
    EXPECT_EQ (processor->getRedoDescription(), "Step 2");
}

} // namespace

namespace
{

// Continuous parameters do not always give back exactly the plain value they were set to;
// undo and redo must not turn that last bit into a step of its own.
class UndoOfContinuousParameter : public UndoTransactions,
                                  public ::testing::WithParamInterface<const char*>
{
};

TEST_P (UndoOfContinuousParameter, KeepsTheRedoHistory)
{
    const auto* id = GetParam();
    auto& p = parameter (id);

    for (auto normalised : { 0.123f, 0.377f, 0.611f, 0.871f })
    {
        // A new transaction for each value gives four steps. The fourth value has no transaction
        // after it, so the first undo must pick it up itself.
        processor->beginUndoTransaction ("Turn");
        p.setValueNotifyingHost (normalised);
    }

    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE (processor->undo());
        // Writes parameter values to the tree again. If the value read back differed in its last
        // bit and counted as a change, it would be recorded here and clear the redo history.
        flush();
        ASSERT_EQ (processor->getRedoDescription(), "Turn") << "after undo " << i;
    }

    EXPECT_FALSE (processor->canUndo());
    EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue());

    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE (processor->redo());
        flush();
    }

    EXPECT_FALSE (processor->canRedo());
    // The position passes through the plain value and back, so it is compared with a tolerance.
    EXPECT_NEAR (p.getValue(), 0.871f, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Parameters, UndoOfContinuousParameter,
                          ::testing::Values ("eq.body.q", "eq.focus.q", "comp.fet.attackMs"));

} // namespace
