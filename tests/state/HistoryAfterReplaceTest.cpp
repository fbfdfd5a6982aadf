// What the undo history holds, and what a save writes, once everything a host and the message
// loop would do after a restore, an A/B switch or a preset load has happened: the parameter
// tree's timer flushing pending values, and the processor's pending async update.

#include "state/ProcessorStateFixture.h"
#include "user_presets/TemporaryHome.h"

#include <functional>
#include <random>

namespace
{

using slvx4820::test::ProcessorAccess;
using slvx4820::test::ProcessorStateTest;

/** Does what the message loop would do next: the async update, then the parameter tree's
    timer, whose callback is one flush of pending values into the tree (copyState flushes the
    same way). */
void runMessageLoopWork (SLVX4820AudioProcessor& p)
{
    p.handleUpdateNowIfNeeded();
    [[maybe_unused]] const auto flushed = p.getValueTreeState().copyState();
}

// Moves every parameter to a random normalised position, as host automation would.
void randomise (SLVX4820AudioProcessor& p, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> position (0.0f, 1.0f);

    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (position (random));
}

// Moves one continuous parameter, as a user would on a fresh instance.
void moveOne (SLVX4820AudioProcessor& p, unsigned seed)
{
    static const char* const ids[] { "eq.body.q",        "eq.focus.q",       "comp.fet.releaseMs", "comp.thresholdDb",
                                     "gate.thresholdDb", "eq.air.frequency", "sat.driveDb",        "input.hpfHz" };
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> position (0.0f, 1.0f);
    auto& parameter = ProcessorAccess::parameter (p, ids[seed % std::size (ids)]);
    parameter.setValueNotifyingHost (position (random));
}

/** Random values on side A, and a history that two switches have cleared. */
void startAwayFromTheDefaultsWithAnEmptyHistory (SLVX4820AudioProcessor& p, unsigned seed)
{
    randomise (p, seed);
    p.toggleAB();
    p.toggleAB();
    runMessageLoopWork (p);
    ASSERT_FALSE (p.canUndo());
}

struct History
{
    bool canUndo;
    bool canRedo;
    juce::String undoName;
    juce::String redoName;

    static History of (SLVX4820AudioProcessor& p)
    {
        return { p.canUndo(), p.canRedo(), p.getUndoDescription(), p.getRedoDescription() };
    }
};

void expectEmpty (const History& h, const std::string& context)
{
    EXPECT_FALSE (h.canUndo) << context << ": undo step \"" << h.undoName << "\" left behind";
    EXPECT_FALSE (h.canRedo) << context << ": redo step \"" << h.redoName << "\" left behind";
}

//==============================================================================
// Restoring a saved state into a fresh instance clears the history and saves the same bytes.
struct RestoreCase
{
    const char* name;
    std::function<void (SLVX4820AudioProcessor&, unsigned)> prepare;
    int trials;
};

std::vector<RestoreCase> restoreCases()
{
    return {
        { "untouched instance", [] (SLVX4820AudioProcessor&, unsigned) {}, 1 },
        { "one continuous parameter moved", moveOne, 64 },
        { "random state", randomise, 64 },
        { "factory preset",
          [] (SLVX4820AudioProcessor& p, unsigned seed) {
              ASSERT_TRUE (p.loadFactoryPreset (static_cast<int> (seed % p.getFactoryPresets().size())));
          },
          39 },
        { "A/B sides differ",
          [] (SLVX4820AudioProcessor& p, unsigned seed) {
              randomise (p, seed);
              p.toggleAB();
              moveOne (p, seed + 1);
          },
          32 },
    };
}

void PrintTo (const RestoreCase& c, std::ostream* out)
{
    *out << c.name;
}

class RestoreIntoFreshInstance : public ::testing::TestWithParam<RestoreCase>, protected ProcessorAccess
{
};

TEST_P (RestoreIntoFreshInstance, LeavesNoStepAndSavesTheSameBytes)
{
    const auto& c = GetParam();

    for (int trial = 0; trial < c.trials; ++trial)
    {
        const auto context = std::string (c.name) + ", trial " + std::to_string (trial);
        SLVX4820AudioProcessor original;
        c.prepare (original, static_cast<unsigned> (trial));
        runMessageLoopWork (original);
        const auto saved = getState (original);

        SLVX4820AudioProcessor restored;
        setState (restored, saved);
        runMessageLoopWork (restored);

        expectEmpty (History::of (restored), context);
        ASSERT_EQ (getState (restored), saved) << context << ": the second save differs from the first";

        // The same holds when the state lands on an instance that has been used already.
        SLVX4820AudioProcessor reused;
        randomise (reused, 1000u + static_cast<unsigned> (trial));
        runMessageLoopWork (reused);
        setState (reused, saved);
        runMessageLoopWork (reused);

        expectEmpty (History::of (reused), context + " (used instance)");
        ASSERT_EQ (getState (reused), saved) << context << " (used instance): the save differs from the restored one";
    }
}

INSTANTIATE_TEST_SUITE_P (States, RestoreIntoFreshInstance, ::testing::ValuesIn (restoreCases()),
                          [] (const auto& info) {
                              auto name = juce::String (info.param.name).retainCharacters (
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
                              return name.replaceCharacter (' ', '_').toStdString();
                          });

//==============================================================================
// A/B switching replaces the whole state: afterwards the history is empty, whatever the values.
class SwitchHistory : public ProcessorStateTest
{
};

TEST_F (SwitchHistory, FirstSwitchOfAFreshInstanceLeavesNoStep)
{
    proc.toggleAB();
    [[maybe_unused]] const auto copy = proc.getValueTreeState().copyState();
    expectEmpty (History::of (proc), "switch to B, then a copy of the state");

    runMessageLoopWork (proc);
    proc.toggleAB();
    runMessageLoopWork (proc);
    expectEmpty (History::of (proc), "switch back to A");
}

TEST_F (SwitchHistory, SwitchingAwayAndBackLeavesNoStepForAnyValues)
{
    for (unsigned seed = 0; seed < 200; ++seed)
    {
        SLVX4820AudioProcessor p;
        randomise (p, seed);
        runMessageLoopWork (p);
        const auto sideA = allPlainValues (p);

        p.toggleAB();
        runMessageLoopWork (p);
        expectEmpty (History::of (p), "switch to B, seed " + std::to_string (seed));

        p.toggleAB();
        runMessageLoopWork (p);
        expectEmpty (History::of (p), "switch back to A, seed " + std::to_string (seed));
        ASSERT_EQ (allPlainValues (p), sideA) << "seed " << seed;
    }
}

TEST_F (SwitchHistory, AnEditAfterASwitchIsOneStepOfItsOwnName)
{
    randomise (proc, 5);
    proc.toggleAB();
    runMessageLoopWork (proc);

    proc.beginUndoTransaction ("Comp Threshold");
    setPlain (proc, "comp.thresholdDb", -20.0f);
    runMessageLoopWork (proc);

    EXPECT_EQ (proc.getUndoDescription(), "Comp Threshold");
    ASSERT_TRUE (proc.undo());
    runMessageLoopWork (proc);
    expectEmpty ({ proc.canUndo(), false, proc.getUndoDescription(), {} }, "after undoing the only edit");
    EXPECT_EQ (proc.getRedoDescription(), "Comp Threshold");
}

// The switch opens a step named after the side it goes to. The replaced state clears the history,
// so right after the switch nothing can be undone or redone; a change that then reaches the tree
// without a step of its own (host automation, say) is recorded under the switch's name.
TEST_F (SwitchHistory, ASwitchNamesTheSideItGoesTo)
{
    randomise (proc, 8);
    runMessageLoopWork (proc);
    proc.beginUndoTransaction ("Comp Threshold");
    setPlain (proc, "comp.thresholdDb", -20.0f);
    runMessageLoopWork (proc);
    ASSERT_EQ (proc.getUndoDescription(), "Comp Threshold");

    for (const juce::String expectedName : { "Switch to B", "Switch to A", "Switch to B" })
    {
        SCOPED_TRACE (expectedName);
        const auto sideA = proc.isSnapshotAActive();

        proc.toggleAB();
        runMessageLoopWork (proc);
        ASSERT_NE (proc.isSnapshotAActive(), sideA);
        EXPECT_EQ (proc.getUndoDescription(), juce::String());
        EXPECT_EQ (proc.getRedoDescription(), juce::String());

        // Host automation, as the VST3 client delivers it: no gesture, no step of its own.
        auto& drive = parameter (proc, "sat.driveDb");
        const auto before = plain (proc, "sat.driveDb");
        const auto automated = drive.convertTo0to1 (before > 12.0f ? 3.0f : 20.0f);
        drive.setValue (automated);
        drive.sendValueChangedMessageToListeners (automated);
        runMessageLoopWork (proc);

        EXPECT_EQ (proc.getUndoDescription(), expectedName);
        ASSERT_TRUE (proc.undo());
        runMessageLoopWork (proc);
        EXPECT_EQ (plain (proc, "sat.driveDb"), before) << "undo reverts the automation, not the switch";
        EXPECT_EQ (proc.isSnapshotAActive(), ! sideA);
        EXPECT_FALSE (proc.canUndo());
        EXPECT_EQ (proc.getRedoDescription(), expectedName);
    }
}

TEST_F (SwitchHistory, CopyingToTheOtherSlotRecordsNothing)
{
    moveOne (proc, 3);
    runMessageLoopWork (proc);
    proc.toggleAB();
    runMessageLoopWork (proc);

    proc.copyActiveSnapshotToInactive();
    runMessageLoopWork (proc);
    expectEmpty (History::of (proc), "copy to the other slot");
}

//==============================================================================
// Loading a preset does not clear the history: it adds exactly one step named after the preset.
TEST_F (ProcessorStateTest, EveryFactoryPresetLoadIsExactlyOneNamedStep)
{
    const auto& bank = proc.getFactoryPresets();

    for (size_t i = 0; i < bank.size(); ++i)
    {
        SLVX4820AudioProcessor p;
        startAwayFromTheDefaultsWithAnEmptyHistory (p, static_cast<unsigned> (i));

        ASSERT_TRUE (p.loadFactoryPreset (static_cast<int> (i)));
        runMessageLoopWork (p);

        const auto expected = "Load " + bank[i].name;
        EXPECT_EQ (p.getUndoDescription(), expected);
        EXPECT_FALSE (p.canRedo()) << bank[i].name;

        ASSERT_TRUE (p.undo());
        runMessageLoopWork (p);
        EXPECT_FALSE (p.canUndo()) << bank[i].name << ": a second step \"" << p.getUndoDescription() << "\"";
        EXPECT_EQ (p.getRedoDescription(), expected);

        ASSERT_TRUE (p.redo());
        runMessageLoopWork (p);
        EXPECT_EQ (p.getUndoDescription(), expected);
        EXPECT_FALSE (p.canRedo()) << bank[i].name;
    }
}

TEST_F (ProcessorStateTest, AHostProgramChangeIsExactlyOneNamedStep)
{
    startAwayFromTheDefaultsWithAnEmptyHistory (proc, 9);

    proc.setCurrentProgram (3);
    runMessageLoopWork (proc);

    EXPECT_EQ (proc.getUndoDescription(), "Load " + proc.getFactoryPresets()[3].name);
    ASSERT_TRUE (proc.undo());
    runMessageLoopWork (proc);
    EXPECT_FALSE (proc.canUndo()) << "a second step \"" << proc.getUndoDescription() << "\"";
}

TEST_F (ProcessorStateTest, AUserPresetLoadIsExactlyOneNamedStep)
{
    const slvx4820::test::TemporaryHome home;
    juce::String error;

    randomise (proc, 21);
    runMessageLoopWork (proc);
    ASSERT_TRUE (proc.saveUserPreset ("Wide Drums", error)) << error;

    for (unsigned seed = 0; seed < 16; ++seed)
    {
        SLVX4820AudioProcessor p;
        startAwayFromTheDefaultsWithAnEmptyHistory (p, 100 + seed);

        ASSERT_TRUE (p.loadUserPreset (home.presetFolder().getChildFile ("Wide Drums.slvx4820preset"), error)) << error;
        runMessageLoopWork (p);

        EXPECT_EQ (p.getUndoDescription(), "Load Wide Drums");
        ASSERT_TRUE (p.undo());
        runMessageLoopWork (p);
        EXPECT_FALSE (p.canUndo()) << "seed " << seed << ": a second step \"" << p.getUndoDescription() << "\"";
    }
}

} // namespace
