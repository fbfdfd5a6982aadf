// Runs the processor the way a host and an open editor do at the same time, for a few seconds:
// an audio thread with automation and a sidechain, the message thread with presets, A/B,
// undo/redo, user preset files and host program changes, a host thread saving and restoring
// state, and a poller reading everything the editor's timers read. Built with
// ThreadSanitizer in CI, where any data race fails the run.
#include "plugin/PluginProcessor.h"
#include "user_presets/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace juce
{
// JUCE's own queue step on Linux; modal loops are off, which hides runDispatchLoopUntil.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{

using Clock = std::chrono::steady_clock;

#if defined(SELVANE_SANITIZED_BUILD)
constexpr auto runTime = std::chrono::seconds (4);
#else
constexpr auto runTime = std::chrono::seconds (3);
#endif

void enableStereoSidechain (SLVX4820AudioProcessor& processor)
{
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor.setBusesLayout (layout));
}

bool everyParameterIsFiniteAndInRange (SLVX4820AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        const auto plain = ranged->convertFrom0to1 (ranged->getValue());

        if (! std::isfinite (plain) || plain < range.start || plain > range.end)
            return false;
    }

    return true;
}

bool processesToFiniteOutput (SLVX4820AudioProcessor& processor)
{
    juce::AudioBuffer<float> block (4, 512);
    juce::MidiBuffer midi;
    juce::Random random (5);

    for (int round = 0; round < 20; ++round)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);

        processor.processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (! std::isfinite (block.getSample (c, i)))
                    return false;
    }

    return true;
}

/** Presets, A/B, undo/redo, user preset files and host program changes, made from timer
    callbacks on the message thread as the editor makes them, until the run time is over. */
struct MessageThreadEdits : juce::Timer
{
    explicit MessageThreadEdits (SLVX4820AudioProcessor& p) : processor (p) {}

    void timerCallback() override
    {
        for (int i = 0; i < 4; ++i)
            editOnce();

        if (Clock::now() >= end)
        {
            stopTimer();
            finished = true;
        }
    }

    void editOnce()
    {
        switch (random.nextInt (9))
        {
            case 0: processor.loadFactoryPreset (random.nextInt (39)); break;
            case 1: processor.toggleAB(); break;
            case 2: processor.copyActiveSnapshotToInactive(); break;
            case 3: processor.undo(); break;
            case 4: processor.redo(); break;
            case 5:
                processor.setParametersAsGesture ("Stress edit", { { "eq.air.amountDb", random.nextFloat() * 6.0f },
                                                                   { "tone.tiltDb", random.nextFloat() * 2.0f } });
                break;
            case 6:
            {
                juce::String error;
                processor.saveUserPreset ("Stress " + juce::String (rounds % 3), error);
                break;
            }
            case 7:
            {
                const auto presets = processor.listUserPresets();
                juce::String error;

                if (! presets.isEmpty())
                    processor.loadUserPreset (presets[random.nextInt (presets.size())], error);

                break;
            }
            default: processor.setCurrentProgram (random.nextInt (29)); break;
        }

        processor.setUiScalePercent (75 + random.nextInt (126));

        // The header's undo state is read on the message thread, like every undo operation:
        // JUCE's parameter tree records into the undo manager from this thread too.
        juce::ignoreUnused (processor.canUndo(), processor.canRedo(), processor.getUndoDescription(),
                            processor.getRedoDescription());
        ++rounds;
    }

    SLVX4820AudioProcessor& processor;
    juce::Random random { 3 };
    const Clock::time_point end = Clock::now() + runTime;
    int rounds = 0;
    bool finished = false;
};

/** Runs the message thread's queue until the edits are over. JUCE's own dispatch loop cannot
    serve here: once stopped it keeps its quit flag for the life of the process and refuses
    every message posted after that, so a second run in the same process would end at once. */
void runMessageThreadUntilFinished (const MessageThreadEdits& edits)
{
    while (! edits.finished)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

} // namespace

TEST (ThreadStress, HostEditorAndAudioThreadsTogether)
{
    slvx4820::test::TemporaryHome home;
    auto processor = std::make_unique<SLVX4820AudioProcessor>();
    processor->revealDirectoryHandler = [] (const juce::File) {};
    enableStereoSidechain (*processor);
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    std::atomic<bool> running { true };
    std::atomic<int> framesChecked { 0 }, badFrames { 0 }, nonFiniteOutput { 0 };
    std::atomic<uint64_t> audioBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (4, 512);
        juce::MidiBuffer midi;
        juce::Random random (1);
        auto& state = processor->getValueTreeState();
        const char* automated[] { "eq.body.amountDb", "comp.thresholdDb", "sat.driveDb", "gate.thresholdDb",
                                  "comp.externalSc", "comp.mode", "comp.preEq", "input.trimDb" };

        while (running.load())
        {
            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

            // Hosts automate from the audio thread.
            state.getParameter (automated[random.nextInt (8)])->setValueNotifyingHost (random.nextFloat());

            if (random.nextInt (10) == 0)
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    if (! std::isfinite (block.getSample (c, i)))
                        ++nonFiniteOutput;

            ++audioBlocks;
        }
    });

    std::thread host ([&]
    {
        juce::Random random (2);

        while (running.load())
        {
            juce::MemoryBlock blob;
            processor->getStateInformation (blob);

            if (random.nextInt (3) == 0)
                processor->setStateInformation (blob.getData(), (int) blob.getSize());

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::thread poller ([&]
    {
        auto frame = std::make_unique<SLVX4820AudioProcessor::AnalyzerFrame>();
        auto& state = processor->getValueTreeState();
        int ticks = 0;

        while (running.load())
        {
            // What the editor's 60 Hz and 30 Hz timers read without a lock.
            for (int channel = 0; channel < 2; ++channel)
            {
                juce::ignoreUnused (processor->consumeInputPeak (channel));
                juce::ignoreUnused (processor->consumeOutputPeak (channel));
            }

            juce::ignoreUnused (processor->getGateGainReductionDb(), processor->getCompressorGainReductionDb(),
                                processor->getCompressorRack().getCurrentGainReductionDb(),
                                processor->getProcessedBlockCount(), processor->getPresetStateGeneration(),
                                processor->isSnapshotAActive(), processor->getCurrentFactoryPresetIndex(),
                                processor->getUiScalePercent(), processor->hasExternalSidechainBus(),
                                processor->isFactoryPresetDirty(), processor->isUserPresetDirty(),
                                processor->getCurrentUserPresetName());

            for (auto* id : { "gate.bypass", "comp.bypass", "comp.externalSc" })
                juce::ignoreUnused (state.getRawParameterValue (id)->load());

            if (++ticks % 50 == 0)
                processor->setAnalyzerEnabled ((ticks / 50) % 4 != 3);

            while (processor->popAnalyzerFrame (*frame))
            {
                ++framesChecked;
                auto consistent = frame->numChannels == 2 && frame->sampleRate == 48000.0
                               && frame->prepareGeneration <= processor->getAnalyzerPrepareGeneration()
                               && (frame->enableState & 1u) == 1u;

                for (int c = 0; c < 2 && consistent; ++c)
                    for (int i = 0; i < SLVX4820AudioProcessor::AnalyzerFrame::frameLength; ++i)
                        consistent = consistent && std::isfinite (frame->samples[c][i]);

                if (! consistent)
                    ++badFrames;
            }

            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // This thread is the message thread: it runs the message queue (async updates, parameter
    // tree flushes) while a timer makes the edits an editor makes.
    MessageThreadEdits edits (*processor);
    edits.startTimer (1);
    runMessageThreadUntilFinished (edits);
    const auto round = edits.rounds;

    running = false;
    audio.join();
    host.join();
    poller.join();
    processor->handleUpdateNowIfNeeded(); // a pending host program change

    EXPECT_GT (audioBlocks.load(), 10u);
    EXPECT_GT (round, 10);
    EXPECT_EQ (nonFiniteOutput.load(), 0);
    EXPECT_EQ (badFrames.load(), 0) << "of " << framesChecked.load();
    EXPECT_TRUE (everyParameterIsFiniteAndInRange (*processor));
    EXPECT_TRUE (processesToFiniteOutput (*processor));

    // The final state survives a round trip into a fresh instance.
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    SLVX4820AudioProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            EXPECT_EQ (restored.getValueTreeState().getParameter (ranged->getParameterID())->getValue(), ranged->getValue())
                << ranged->getParameterID();
}
