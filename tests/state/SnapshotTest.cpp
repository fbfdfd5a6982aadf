/*
 * Tests the two sides, A and B, that a processor can switch between, and the clamping of the
 * editor scale. A typical test edits side A, records the plain parameter values, toggles, and then
 * compares values, preset index, modified flag and undo history. Recorded sides are compared
 * exactly, so switching away and back must restore them to the last bit.
 */
#include "state/ProcessorStateFixture.h"

#include <climits>

namespace
{

using slvx4820::test::ProcessorStateTest;

class Snapshots : public ProcessorStateTest
{
protected:
    // Side A: a modified factory preset with trims and the global bypass moved.
    void editSideA()
    {
        ASSERT_TRUE (proc.loadFactoryPreset (12));
        proc.beginUndoTransaction ("Edit");
        setPlain (proc, "comp.thresholdDb", -33.3f);
        setPlain (proc, "eq.body.q", 1.2345678f);
        setPlain (proc, "input.trimDb", 4.4f);
        setPlain (proc, "global.bypass", 1.0f);
        ASSERT_TRUE (proc.isFactoryPresetDirty());
    }
};

TEST_F (Snapshots, StartWithTheDefaultsOnBothSides)
{
    const auto defaults = allPlainValues (proc);
    EXPECT_TRUE (proc.isSnapshotAActive());

    proc.toggleAB();
    EXPECT_FALSE (proc.isSnapshotAActive());

    // A parameter tree starts with values no parameter setting can reproduce to the last bit
    // (JUCE maps them through 0..1 once less); everything set afterwards round-trips exactly.
    const auto ids = parameterIds (proc);
    const auto values = allPlainValues (proc);

    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_FLOAT_EQ (values[i], defaults[i]) << ids[static_cast<int> (i)];

    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), 0);
}

TEST_F (Snapshots, TogglingTwiceReturnsToTheStartAndClearsTheHistory)
{
    editSideA();
    const auto sideA = allPlainValues (proc);

    // Side B has not been touched yet, so it shows preset 0 unmodified, and the steps that led to
    // side A can no longer be undone.
    proc.toggleAB();
    EXPECT_FALSE (proc.canUndo());
    EXPECT_FALSE (proc.isFactoryPresetDirty()) << "side B holds a clean Default";
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), 0);
    EXPECT_EQ (plain (proc, "input.trimDb"), 0.0f) << "A/B restores the protected parameters too";
    EXPECT_EQ (plain (proc, "global.bypass"), 0.0f);

    proc.beginUndoTransaction ("Edit B");
    setPlain (proc, "comp.makeupDb", 6.6f);
    const auto sideB = allPlainValues (proc);

    // Leaving B stores its edit, so the third toggle has to bring back 6.6 dB and the modified
    // flag.
    proc.toggleAB();
    EXPECT_TRUE (proc.isSnapshotAActive());
    EXPECT_EQ (allPlainValues (proc), sideA);
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), 12);
    EXPECT_TRUE (proc.isFactoryPresetDirty());
    EXPECT_FALSE (proc.canUndo());
    EXPECT_FALSE (proc.canRedo());

    proc.toggleAB();
    EXPECT_EQ (allPlainValues (proc), sideB);
    EXPECT_TRUE (proc.isFactoryPresetDirty()) << "B was modified when it was left";
}

TEST_F (Snapshots, EachToggleBumpsTheGenerationOnceAndMarksNothing)
{
    editSideA();
    // Taken after the edits, so the changes made by editSideA don't count. A toggle replaces many
    // parameter values but may raise the number by one only.
    const auto generation = proc.getPresetStateGeneration();

    proc.toggleAB();
    EXPECT_EQ (proc.getPresetStateGeneration(), generation + 1);
    EXPECT_FALSE (proc.isFactoryPresetDirty());

    proc.toggleAB();
    EXPECT_EQ (proc.getPresetStateGeneration(), generation + 2);
}

TEST_F (Snapshots, CopyingToTheInactiveSideTouchesNeitherUndoNorTheGeneration)
{
    editSideA();
    const auto characterBefore = plain (proc, "sat.character");
    // Opens a transaction of its own, so that a single undo takes back just this change to
    // sat.character.
    proc.beginUndoTransaction ("Edit more");
    setPlain (proc, "sat.character", 60.0f);

    const auto live = allPlainValues (proc);
    const auto generation = proc.getPresetStateGeneration();

    proc.copyActiveSnapshotToInactive();

    EXPECT_TRUE (proc.isSnapshotAActive());
    EXPECT_EQ (allPlainValues (proc), live);
    EXPECT_EQ (proc.getPresetStateGeneration(), generation);
    EXPECT_TRUE (proc.canUndo());
    EXPECT_EQ (proc.getUndoDescription(), "Edit more");

    ASSERT_TRUE (proc.undo());
    EXPECT_EQ (plain (proc, "sat.character"), characterBefore) << "the last step still undoes";
    // Brings the value back to 60, because live, which is compared again below, was recorded with
    // it.
    ASSERT_TRUE (proc.redo());

    // The other side now holds the copy, header and modified flag included.
    proc.toggleAB();
    EXPECT_EQ (allPlainValues (proc), live);
    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), 12);
    EXPECT_TRUE (proc.isFactoryPresetDirty());
}

TEST_F (Snapshots, ToggleDropsAQueuedHostProgramChange)
{
    // The program change is applied asynchronously, so 5 is still pending when the toggle runs. If
    // the toggle left it queued, the forced update would load it and the index would not be 0.
    proc.setCurrentProgram (5);
    proc.toggleAB();

    // Deliver the async update now, as the message loop would, if one were still pending.
    proc.handleUpdateNowIfNeeded();

    EXPECT_EQ (proc.getCurrentFactoryPresetIndex(), 0);
}

//==============================================================================
TEST_F (ProcessorStateTest, EditorScaleIsClampedToItsRange)
{
    // Pairs of requested and stored percentages. Both limits, 75 and 200, are tested with their
    // neighbours just outside, and the extreme ints must clamp like the rest.
    const std::pair<int, int> cases[] { { 100, 100 }, { 75, 75 }, { 200, 200 }, { 74, 75 }, { 201, 200 },
                                        { 50, 75 }, { 300, 200 }, { 0, 75 }, { INT_MIN, 75 }, { INT_MAX, 200 } };

    EXPECT_EQ (proc.getUiScalePercent(), 100);

    for (const auto& [requested, stored] : cases)
    {
        proc.setUiScalePercent (requested);
        EXPECT_EQ (proc.getUiScalePercent(), stored) << requested;
    }
}

} // namespace
