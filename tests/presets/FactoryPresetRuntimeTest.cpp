/*
 * Checks what loading a factory preset does to a plug-in processor: the parameter values it
 * leaves, the modified flag, the undo history and the program list shown to the host. GoogleTest
 * builds a new fixture for each test, so the tests don't depend on one another's state. A typical
 * test moves some parameters, takes a snapshot (values, generation counter or tree state),
 * triggers a load, undo or program change, then compares. Changes come both from the test's own
 * thread and from short-lived host or audio threads, which are joined before the results are read.
 * Program changes take effect only once messages are dispatched, so those tests pump the queue by
 * hand between request and check.
 */
#include "presets/ProcessorHarness.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <functional>
#include <thread>

using slvx4820::test::ProcessorHarness;

namespace
{

/** A normalised value well away from the parameter's default, so a reset is visible. */
float awayFromDefault (const juce::RangedAudioParameter& p)
{
    // The result is at least 0.3 from the default: 0.0 gives 0.8, 1.0 gives 0.2, and exactly 0.5
    // takes the second branch and also gives 0.2.
    return p.getDefaultValue() < 0.5f ? 0.8f : 0.2f;
}

//==============================================================================
class FactoryPresetLoad : public ProcessorHarness
{
protected:
    /** Moves every parameter (trims and bypass included) away from its default. */
    void moveEveryParameter()
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ranged->setValueNotifyingHost (awayFromDefault (*ranged));
    }
};

// Every preset, "Default" included, applied over a moved state: each listed value arrives as its
// range snaps it, everything else but the protected parameters is back at its default, and
// the trims (unless listed) and the global bypass keep the user's settings.
class EveryFactoryPreset : public FactoryPresetLoad,
                           public ::testing::WithParamInterface<int>
{
};

TEST_P (EveryFactoryPreset, SetsItsSnappedValuesAndDefaultsTheRest)
{
    const auto index = GetParam();
    const auto& preset = processor->getFactoryPresets()[static_cast<size_t> (index)];

    // The trims and bypass are read after this move and before the load. At their defaults, a load
    // that wrongly reset them would look the same as one that kept them.
    moveEveryParameter();
    const auto inputTrim = plain ("input.trimDb");
    const auto outputTrim = plain ("output.trimDb");
    const auto bypass = plain ("global.bypass");

    ASSERT_TRUE (processor->loadFactoryPreset (index));
    EXPECT_EQ (plain ("global.bypass"), bypass);
    EXPECT_EQ (processor->getCurrentFactoryPresetIndex(), index);

    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto id = ranged->getParameterID();

        // Bypass was compared right after the load. It still holds its moved value, so the default
        // check at the end of the chain would reject it.
        if (id == "global.bypass")
            continue;

        // Stays null when the preset doesn't mention this parameter, which then selects one of the
        // fallback expectations below.
        const slvx4820::PresetValue* listed = nullptr;
        for (const auto& entry : preset.values)
            if (id == entry.parameterId)
                listed = &entry;

        const auto actual = plain (id.toRawUTF8());

        // The trip to 0..1 and back puts the stored number through the parameter's own range, so a
        // stored 469.99997 on a whole-hertz range is expected as 470. This branch has to come
        // before the trim branches: a preset that lists a trim must win over the user's setting.
        if (listed != nullptr)
            EXPECT_FLOAT_EQ (actual, ranged->convertFrom0to1 (ranged->convertTo0to1 (listed->value))) << id;
        else if (id == "input.trimDb")
            EXPECT_EQ (actual, inputTrim);
        else if (id == "output.trimDb")
            EXPECT_EQ (actual, outputTrim);
        else
            EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << id;
    }
}

// The upper bound is exclusive, so this runs presets 0 to 38. A change in the bank's size must be
// carried over here and to the index 39 that IndexOutsideTheBankChangesNothing expects to be
// refused.
INSTANTIATE_TEST_SUITE_P (Bank, EveryFactoryPreset, ::testing::Range (0, 39));

struct SnapCase
{
    int presetIndex;
    const char* parameterId;
    // The value after the parameter's range has been applied, in the parameter's own units rather
    // than 0..1.
    float expectedPlain;
};

class FactoryPresetSnapping : public FactoryPresetLoad,
                              public ::testing::WithParamInterface<SnapCase>
{
};

TEST_P (FactoryPresetSnapping, StoredValuesSnapToTheParameterStep)
{
    const auto& c = GetParam();
    ASSERT_TRUE (processor->loadFactoryPreset (c.presetIndex));
    // Neighbouring floats near 470 are about 0.00003 apart, so this tolerance accepts only 470
    // itself there and an unsnapped 469.99997 fails.
    EXPECT_NEAR (plain (c.parameterId), c.expectedPlain, 1.0e-5f) << c.parameterId;
}

INSTANTIATE_TEST_SUITE_P (
    Bank, FactoryPresetSnapping,
    ::testing::Values (SnapCase { 30, "eq.body.frequency", 470.0f },     // 469.99997 Hz on whole hertz
                       SnapCase { 29, "comp.makeupDb", 5.0f },           // 5.0000005 dB on a 0.1 dB step
                       SnapCase { 29, "input.trimDb", 0.0f },            // the artists' near-zero trims
                       SnapCase { 34, "output.trimDb", -2.2f },          // -2.1999996 dB
                       SnapCase { 37, "comp.fet.ratio", 3.0000002f },    // continuous: kept as stored
                       SnapCase { 29, "eq.body.q", 0.7099999f },         // continuous: kept as stored
                       SnapCase { 13, "sat.driveDb", 11.65f }));

TEST_F (FactoryPresetLoad, ArtistPresetsSetTheTrimsOthersLeaveThem)
{
    editorEdit ("input.trimDb", 5.0f);
    editorEdit ("output.trimDb", -3.0f);

    // This load has to come first: it needs the user's 5 and -3 dB still in place, and preset 34
    // then overwrites both.
    ASSERT_TRUE (processor->loadFactoryPreset (1));
    EXPECT_FLOAT_EQ (plain ("input.trimDb"), 5.0f);
    EXPECT_FLOAT_EQ (plain ("output.trimDb"), -3.0f);

    ASSERT_TRUE (processor->loadFactoryPreset (34));
    EXPECT_NEAR (plain ("input.trimDb"), 0.0f, 1.0e-6f);
    EXPECT_NEAR (plain ("output.trimDb"), -2.2f, 1.0e-5f);
}

TEST_F (FactoryPresetLoad, IndexOutsideTheBankChangesNothing)
{
    editorEdit ("comp.mix", 40.0f);
    // Read after the edit, because an edit that first marks a clean preset raises the counter too.
    const auto generation = processor->getPresetStateGeneration();

    // 39 is the first index past the end, -1 the first below the start, and 1000 lies far outside.
    for (auto index : { -1, 39, 1000 })
        EXPECT_FALSE (processor->loadFactoryPreset (index)) << index;

    EXPECT_FLOAT_EQ (plain ("comp.mix"), 40.0f);
    EXPECT_EQ (processor->getCurrentFactoryPresetIndex(), 0);
    EXPECT_EQ (processor->getPresetStateGeneration(), generation);
}

// The two named edits give the history a known top. When one undo of the load brings "Body" back,
// the load took a single step and left the earlier ones alone. The redo entry must also survive
// the flush, since recording a new change at that point would replace it.
TEST_F (FactoryPresetLoad, IsOneUndoStepThatUndoRevertsAndRedoRepeats)
{
    editorEdit ("comp.mix", 40.0f, "Mix");
    editorEdit ("eq.body.frequency", 900.0f, "Body");
    const auto before = processor->getValueTreeState().copyState();

    ASSERT_TRUE (processor->loadFactoryPreset (2));
    EXPECT_EQ (processor->getUndoDescription(), "Load Vocal - Peak Tamer");
    const auto loaded = processor->getValueTreeState().copyState();

    ASSERT_TRUE (processor->undo());
    expectParametersMatch (before);
    flush();
    EXPECT_EQ (processor->getUndoDescription(), "Body");
    EXPECT_EQ (processor->getRedoDescription(), "Load Vocal - Peak Tamer") << "nothing recorded after the undo";

    ASSERT_TRUE (processor->redo());
    expectParametersMatch (loaded);
    flush();
    EXPECT_EQ (processor->getUndoDescription(), "Load Vocal - Peak Tamer");
}

//==============================================================================
class ModifiedFlag : public ProcessorHarness
{
protected:
    bool dirty() const { return processor->isFactoryPresetDirty(); }
    uint64_t generation() const { return processor->getPresetStateGeneration(); }
};

// Traced from a counter value g: the load makes it g + 1, the first edit after it g + 2, and the
// next edit and the automation leave it at g + 2. The edit before the load matters as well, since
// it makes the load clear a flag that is really set.
TEST_F (ModifiedFlag, ClearAfterALoadSetByTheFirstEditWithOneGenerationStep)
{
    editorEdit ("comp.mix", 40.0f);
    ASSERT_TRUE (dirty());

    const auto beforeLoad = generation();
    ASSERT_TRUE (processor->loadFactoryPreset (5));
    EXPECT_FALSE (dirty()) << "the load's own changes must not mark the preset";
    EXPECT_FALSE (processor->isUserPresetDirty());
    EXPECT_EQ (generation(), beforeLoad + 1);

    editorEdit ("comp.mix", 60.0f);
    EXPECT_TRUE (dirty());
    EXPECT_EQ (generation(), beforeLoad + 2);

    editorEdit ("comp.mix", 70.0f);
    automate ("eq.air.amountDb", 3.0f);
    EXPECT_TRUE (dirty());
    EXPECT_EQ (generation(), beforeLoad + 2) << "only the first change of a clean preset bumps the generation";
}

TEST_F (ModifiedFlag, GlobalBypassNeverMarksThePreset)
{
    ASSERT_TRUE (processor->loadFactoryPreset (29));
    const auto before = generation();

    editorEdit ("global.bypass", 1.0f);
    // The second change comes from another thread and sets the value back, so both directions and
    // both sources are covered.
    automateFromHostThread ("global.bypass", 0.0f);

    EXPECT_FALSE (dirty());
    EXPECT_EQ (generation(), before);
}

struct TrimCase
{
    int presetIndex;
    const char* trimId;
    // The expected modified flag once the trim has moved: true where the preset lists that trim,
    // false where the trim remains the user's own setting.
    bool marks;
};

class TrimMarking : public ModifiedFlag,
                    public ::testing::WithParamInterface<TrimCase>
{
};

TEST_P (TrimMarking, ATrimMarksOnlyAPresetThatSetsIt)
{
    const auto& c = GetParam();
    ASSERT_TRUE (processor->loadFactoryPreset (c.presetIndex));

    // 4 dB differs from what presets 29 and 34 store for these trims (0 and -2.2 dB), so in those
    // rows the value really changes.
    automate (c.trimId, 4.0f);
    EXPECT_EQ (dirty(), c.marks) << c.trimId << " after preset " << c.presetIndex;
}

INSTANTIATE_TEST_SUITE_P (Bank, TrimMarking,
                          ::testing::Values (TrimCase { 29, "input.trimDb", true },
                                             TrimCase { 34, "output.trimDb", true },
                                             TrimCase { 0, "input.trimDb", false },
                                             TrimCase { 7, "output.trimDb", false }));

// After the undo the parameters hold the values from before the load, with the mix at 40, so they
// no longer count as an untouched preset.
TEST_F (ModifiedFlag, UndoingALoadMarksThePresetModified)
{
    editorEdit ("comp.mix", 40.0f);
    ASSERT_TRUE (processor->loadFactoryPreset (3));
    ASSERT_FALSE (dirty());

    ASSERT_TRUE (processor->undo());
    EXPECT_TRUE (dirty());
}

/** During a load, runs a change of another parameter on a second thread the first time
    the watched parameter changes, and waits for it: a host automating while the preset is
    being applied. */
class ConcurrentAutomation : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit ConcurrentAutomation (std::function<void()> changeIn) : change (std::move (changeIn)) {}

    void parameterChanged (const juce::String&, float) override
    {
        // The flag is set before the thread starts, so if the change leads back to this listener,
        // the nested call returns at once instead of starting another thread.
        if (std::exchange (fired, true))
            return;

        std::thread host (change);
        // Waiting here holds the load in the middle of its work until the change is complete,
        // which gives the same interleaving on every run. A change that needs a lock held by the
        // calling thread would never finish.
        host.join();
    }

    bool fired = false;

private:
    std::function<void()> change;
};

TEST_F (ModifiedFlag, AChangeFromAnotherThreadDuringALoadKeepsThePresetModified)
{
    // "comp.thresholdDb" comes after "input.polarityInvert" in the load order, so the racing
    // change is not simply overwritten by the load; it must still leave the preset modified.
    ConcurrentAutomation racer ([this] { automate ("input.polarityInvert", 1.0f); });
    processor->getValueTreeState().addParameterListener ("comp.thresholdDb", &racer);

    ASSERT_TRUE (processor->loadFactoryPreset (2));
    processor->getValueTreeState().removeParameterListener ("comp.thresholdDb", &racer);

    ASSERT_TRUE (racer.fired);
    EXPECT_TRUE (dirty());
    EXPECT_FLOAT_EQ (plain ("input.polarityInvert"), 1.0f);
}

// Calling the processor's callback directly leaves the parameter's value alone and exercises only
// the marking. The id is the very one being loaded, so only the calling thread tells this change
// from the load's own.
TEST_F (ModifiedFlag, TheGuardOnlyCoversTheApplyingThread)
{
    // While the load sets "comp.thresholdDb" on this thread, the same parameter's change
    // callback arrives from a host thread (the tree's locks are held here, so the host
    // thread's callback is delivered directly): it is not the load's own change and marks.
    ConcurrentAutomation racer ([this] { processor->parameterChanged ("comp.thresholdDb", -3.0f); });
    processor->getValueTreeState().addParameterListener ("comp.thresholdDb", &racer);

    ASSERT_TRUE (processor->loadFactoryPreset (2));
    processor->getValueTreeState().removeParameterListener ("comp.thresholdDb", &racer);

    ASSERT_TRUE (racer.fired);
    EXPECT_TRUE (dirty());
}

TEST_F (ModifiedFlag, ALoadWithoutARacingChangeEndsClean)
{
    // The same listener without a racing change: the load's own changes never mark.
    ConcurrentAutomation idle ([] {});
    processor->getValueTreeState().addParameterListener ("comp.thresholdDb", &idle);

    ASSERT_TRUE (processor->loadFactoryPreset (2));
    processor->getValueTreeState().removeParameterListener ("comp.thresholdDb", &idle);

    // Without this check the test could pass for the wrong reason: a load that never touched the
    // watched parameter would not have called the listener during the load at all.
    ASSERT_TRUE (idle.fired);
    EXPECT_FALSE (dirty());
}

TEST_F (ModifiedFlag, ParameterChangedAllocatesNothing)
{
    ASSERT_TRUE (processor->loadFactoryPreset (29)); // lists the trims: the slow path runs too
    // Built before counting starts, because constructing strings may allocate and would be charged
    // to the callback.
    const juce::String ids[] { "comp.mix", "input.trimDb", "output.trimDb", "global.bypass", "eq.body.q" };

    std::thread audio ([&]
    {
        // Created inside the thread function, so the work of starting the thread comes before the
        // counted section.
        const selvane::test::ScopedAllocationCounter counter;

        // The very first call marks a clean preset and the later ones find it already modified, so
        // both situations are counted.
        for (int round = 0; round < 3; ++round)
            for (const auto& id : ids)
                processor->parameterChanged (id, 0.5f);

        EXPECT_EQ (counter.count(), 0);
    });
    audio.join();

    // Shows that the calls did reach the marking code, so the zero count doesn't come from
    // callbacks that did nothing.
    EXPECT_TRUE (dirty());
}

//==============================================================================
class HostPrograms : public ProcessorHarness
{
};

// Hosts see presets 0 to 28 only. Index 29 can be loaded as a preset, yet as a program it has an
// empty name, just like -1. Renaming a program has no effect.
TEST_F (HostPrograms, TheFirstTwentyNinePresetsAreThePrograms)
{
    EXPECT_EQ (processor->getNumPrograms(), 29);

    const auto& bank = processor->getFactoryPresets();
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ (processor->getProgramName (i), bank[static_cast<size_t> (i)].name);

    EXPECT_EQ (processor->getProgramName (0), "Default");
    EXPECT_EQ (processor->getProgramName (28), "Reverb - Ducking Space");
    EXPECT_TRUE (processor->getProgramName (29).isEmpty());
    EXPECT_TRUE (processor->getProgramName (-1).isEmpty());

    processor->changeProgramName (1, "Renamed");
    EXPECT_EQ (processor->getProgramName (1), "Vocal - Level Control");
}

TEST_F (HostPrograms, CurrentProgramIsZeroUnlessAHostProgramIsCurrent)
{
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    ASSERT_TRUE (processor->loadFactoryPreset (12));
    EXPECT_EQ (processor->getCurrentProgram(), 12);

    // Preset 31 is past the last program, 28, so the host is told 0. A current program of 0
    // therefore doesn't prove that "Default" is loaded; the factory preset index does.
    ASSERT_TRUE (processor->loadFactoryPreset (31));
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

TEST_F (HostPrograms, OutOfRangeRequestsAreIgnored)
{
    editorEdit ("comp.mix", 40.0f);
    flush();
    const auto generation = processor->getPresetStateGeneration();

    processor->setCurrentProgram (29);
    processor->setCurrentProgram (-1);
    // Without this dispatch, a request wrongly accepted would still be waiting in the queue and
    // the checks below would miss it.
    slvx4820::test::dispatchPendingMessages();

    EXPECT_FLOAT_EQ (plain ("comp.mix"), 40.0f);
    EXPECT_EQ (processor->getPresetStateGeneration(), generation);
    EXPECT_EQ (processor->getUndoDescription(), "Edit");
}

TEST_F (HostPrograms, AProgramChangeFromAHostThreadIsAppliedOnceOnTheMessageThread)
{
    editorEdit ("comp.mix", 40.0f);
    // The edit above has already marked the preset, so from here only a load can raise the
    // counter, and a rise of exactly 1 means the two requests became one load.
    const auto generation = processor->getPresetStateGeneration();

    std::thread host ([this]
    {
        processor->setCurrentProgram (3);
        processor->setCurrentProgram (3);
    });
    host.join();

    EXPECT_EQ (processor->getCurrentFactoryPresetIndex(), 0) << "applied only by the message thread";
    EXPECT_FLOAT_EQ (plain ("comp.mix"), 40.0f);

    slvx4820::test::dispatchPendingMessages();

    EXPECT_EQ (processor->getCurrentFactoryPresetIndex(), 3);
    EXPECT_EQ (processor->getCurrentProgram(), 3);
    EXPECT_EQ (processor->getPresetStateGeneration(), generation + 1);
    EXPECT_EQ (processor->getUndoDescription(), "Load Vocal - Low Mid Cleanup");

    flush();
    ASSERT_TRUE (processor->undo());
    // Had both requests been applied as separate steps, one undo would still leave a "Load Vocal -
    // Low Mid Cleanup" entry on top.
    EXPECT_EQ (processor->getUndoDescription(), "Edit") << "one load, one step";
}

TEST_F (HostPrograms, TheEditorsChoiceDropsAPendingProgramChange)
{
    processor->setCurrentProgram (3);
    ASSERT_TRUE (processor->loadFactoryPreset (5));
    // Taken after the load of preset 5, so a late load of program 3 would show up as a further
    // increase.
    const auto generation = processor->getPresetStateGeneration();

    slvx4820::test::dispatchPendingMessages();
    // Runs any update the dispatch may have left pending, so a request for program 3 that outlived
    // the load has no way to stay hidden.
    processor->handleUpdateNowIfNeeded();

    EXPECT_EQ (processor->getCurrentFactoryPresetIndex(), 5);
    EXPECT_EQ (processor->getPresetStateGeneration(), generation);
    EXPECT_EQ (processor->getUndoDescription(), "Load Vocal - Presence Lift");
}

TEST_F (HostPrograms, DestroyingTheProcessorWithAProgramChangePendingIsSafe)
{
    processor->setCurrentProgram (4);
    processor.reset();

    // The queued update message must find nothing to deliver to.
    slvx4820::test::dispatchPendingMessages();

    // A second processor shows that the request made to the destroyed one doesn't carry over: it
    // still reports preset 0 after the queue has been pumped again.
    SLVX4820AudioProcessor next;
    slvx4820::test::dispatchPendingMessages();
    EXPECT_EQ (next.getCurrentFactoryPresetIndex(), 0);
}

} // namespace
