#include "plugin/PluginProcessor.h"
#include "soak/SoakSignalSource.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

// Minutes of hostile host behaviour, processed offline as fast as it runs: random automation
// (also outside 0..1 and non-finite), random block sizes, mode and order switches, sidechain
// and layout changes between prepares, prepares at 8 kHz and 384 kHz, and inputs with silence,
// full-scale noise, DC, impulses, NaN, infinity, denormals and huge spikes. Every output sample
// must stay finite, inside the chain's own limits and out of the denormal range; processing must
// allocate nothing; and the same script played first and last must cost about the same and
// sound the same, which it cannot if anything builds up over the run.

namespace
{

using selvane::test::ScopedAllocationCounter;
using selvane::test::SoakSignalSource;
using Clock = std::chrono::steady_clock;

#if defined(SELVANE_SANITIZED_BUILD)
// Sanitizers slow processing down many times over; a shorter run still takes every path.
constexpr double secondsAt48kHz = 20.0;
#else
constexpr double secondsAt48kHz = 310.0;
#endif

constexpr int maxChunk = 8192;
constexpr int largestBlock = 3 * maxChunk;
constexpr int slicesPerTimedStretch = 10;

// The loudest wet sample: tone/saturation limits its output to +-8 and the output trim adds at
// most +24 dB. The bypass crossfade blends that with the latency-matched dry input, so an output
// sample may also be as loud as the input sample the dry path delivers at that moment.
const float wetBound = 8.0f * std::pow (10.0f, 24.0f / 20.0f);

// Room for the rounding of the crossfade and the ramps.
constexpr float boundSlack = 1.0e-5f;

//==============================================================================
/** One stretch of the run: a prepare with one layout, then audio until its time is used up. */
struct Stretch
{
    const char* name;
    double sampleRate;
    int declaredBlockSize; // what the host announces to prepareToPlay; blocks may be larger
    int mainChannels;      // 1 or 2
    int sidechainChannels; // 0 = bus disabled, 1 or 2
    double seconds;        // in the full run; scaled down in sanitizer builds
    bool releaseFirst;     // releaseResources before the prepare (always when the layout changes)
    bool timed;            // the replayed stretch whose cost and output are compared
};

// 310 s at 48 kHz in the full run, plus excursions to 8 kHz and 384 kHz. The first and the last
// stretch play the same script.
constexpr std::array<Stretch, 11> plan { {
    { "first minute", 48000.0, 512, 2, 0, 60.0, false, true },
    { "stereo key", 48000.0, 256, 2, 2, 40.0, true, false },
    { "8 kHz", 8000.0, 64, 2, 2, 20.0, false, false },
    { "mono with mono key", 48000.0, 1024, 1, 1, 40.0, true, false },
    { "384 kHz", 384000.0, 8192, 2, 0, 5.0, false, false },
    { "tiny announced block", 48000.0, 32, 2, 1, 40.0, false, false },
    { "384 kHz mono", 384000.0, 4096, 1, 2, 3.0, true, false },
    { "8 kHz mono", 8000.0, 8192, 1, 0, 10.0, false, false },
    { "mono", 48000.0, 4096, 1, 0, 30.0, false, false },
    { "stereo key again", 48000.0, 2048, 2, 2, 40.0, true, false },
    { "last minute", 48000.0, 512, 2, 0, 60.0, true, true },
} };

double plannedSecondsAt48kHz()
{
    double total = 0.0;

    for (const auto& s : plan)
        if (s.sampleRate == 48000.0)
            total += s.seconds;

    return total;
}

//==============================================================================
/** What went wrong, counted, with the first case of each kind described. */
struct Findings
{
    juce::int64 nonFinite = 0, outOfBound = 0, denormal = 0, allocations = 0, touchedWhileUnprepared = 0;
    std::string firstNonFinite, firstOutOfBound, firstDenormal;
};

/** The processor's dry path, rebuilt: the input sample (non-finite as 0) from latency samples
    ago, which the bypass crossfade may pass to the output. */
class DryReference
{
public:
    void reset (int channels, int latencySamples)
    {
        delay = latencySamples;
        for (auto& line : lines)
            line.assign ((size_t) delay + 1, 0.0f);
        position = 0;
        numChannels = channels;
    }

    /** Pushes one input sample per channel and returns the delayed ones in out. */
    void push (const float* in, float* out) noexcept
    {
        const auto length = (int) lines[0].size();
        const auto readPosition = (position + 1) % length;

        for (int c = 0; c < numChannels; ++c)
        {
            lines[(size_t) c][(size_t) position] = std::isfinite (in[c]) ? in[c] : 0.0f;
            out[c] = lines[(size_t) c][(size_t) (delay == 0 ? position : readPosition)];
        }

        position = (position + 1) % length;
    }

private:
    std::array<std::vector<float>, 2> lines;
    int delay = 0, position = 0, numChannels = 2;
};

//==============================================================================
class SoakRun
{
public:
    SoakRun()
    {
        for (auto* p : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                parameters.push_back (ranged);
    }

    void run()
    {
        processUnpreparedBlock(); // before the very first prepare

        for (size_t i = 0; i < plan.size() && ! ::testing::Test::HasFatalFailure(); ++i)
            runStretch (plan[i], i);
    }

    Findings findings;
    double totalSeconds = 0.0, secondsAt48k = 0.0, processingSeconds = 0.0;
    juce::int64 blocks = 0, replayMismatches = 0;
    float replayLargestDifference = 0.0f, largestOutput = 0.0f;
    std::array<std::array<double, slicesPerTimedStretch>, 2> sliceCostNs {};

private:
    static constexpr juce::int64 replaySeed = 0x5e1a7e;

    //==============================================================================
    void runStretch (const Stretch& stretch, size_t index)
    {
        const auto layoutChanges = stretch.mainChannels != currentMainChannels || stretch.sidechainChannels != currentKeyChannels;

        if (stretch.releaseFirst || layoutChanges)
        {
            processor->releaseResources();
            processUnpreparedBlock();
        }

        if (layoutChanges)
            setLayout (stretch.mainChannels, stretch.sidechainChannels);

        // The replayed stretches start from the same settings and the same script.
        const auto seed = stretch.timed ? replaySeed : (juce::int64) (0x50a4 + 7919 * index);
        juce::Random script (seed);
        randomiseEveryParameter (script);
        hostBypassed = false;
        mainSource.restart (seed + 1, stretch.sampleRate);
        keySource.restart (seed + 2, stretch.sampleRate);

        processor->setRateAndBufferSizeDetails (stretch.sampleRate, stretch.declaredBlockSize);
        processor->prepareToPlay (stretch.sampleRate, stretch.declaredBlockSize);
        dry.reset (stretch.mainChannels, processor->getLatencySamples());

        const auto scale = secondsAt48kHz / plannedSecondsAt48kHz();
        const auto length = (juce::int64) (stretch.seconds * scale * stretch.sampleRate);
        const auto timedIndex = ! stretch.timed ? -1 : (timedStretchesDone++ == 0 ? 0 : 1);

        for (juce::int64 done = 0; done < length;)
        {
            const auto n = (int) std::min<juce::int64> (drawBlockSize (script), length - done);
            automate (script);

            const auto seconds = processOneBlock (n, stretch.mainChannels, stretch.sidechainChannels);

            if (timedIndex >= 0)
            {
                const auto slice = (size_t) std::min<juce::int64> (slicesPerTimedStretch - 1, done * slicesPerTimedStretch / length);
                sliceCostNs[(size_t) timedIndex][slice] += seconds * 1.0e9;
                compareWithReplay (timedIndex, done, n, stretch.mainChannels);
            }

            done += n;
        }

        if (timedIndex >= 0)
            for (auto& cost : sliceCostNs[(size_t) timedIndex])
                cost /= (double) length / slicesPerTimedStretch;

        totalSeconds += (double) length / stretch.sampleRate;

        if (stretch.sampleRate == 48000.0)
            secondsAt48k += (double) length / stretch.sampleRate;
    }

    void setLayout (int mainChannels, int keyChannels)
    {
        auto layout = processor->getBusesLayout();
        const auto set = [] (int channels)
        {
            return channels == 0 ? juce::AudioChannelSet::disabled()
                                 : (channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        };

        layout.inputBuses.getReference (0) = set (mainChannels);
        layout.outputBuses.getReference (0) = set (mainChannels);
        layout.inputBuses.getReference (1) = set (keyChannels);
        ASSERT_TRUE (processor->setBusesLayout (layout));
        ASSERT_EQ (processor->hasExternalSidechainBus(), keyChannels > 0);

        currentMainChannels = mainChannels;
        currentKeyChannels = keyChannels;
    }

    //==============================================================================
    static int drawBlockSize (juce::Random& script)
    {
        const auto p = script.nextInt (100);

        if (p == 0)
            return 0;

        // Larger than a chunk: the processor cuts it into pieces.
        if (p <= 2)
            return maxChunk + 1 + script.nextInt (largestBlock - maxChunk);

        // Half of the blocks spread evenly on a log scale, so that tiny blocks come up often.
        if (p <= 50)
            return std::max (1, (int) std::exp (script.nextDouble() * std::log ((double) maxChunk)));

        return 1 + script.nextInt (maxChunk);
    }

    /** A value a host might send: mostly 0..1, sometimes outside, huge or not finite. */
    static float hostValue (juce::Random& script)
    {
        const auto p = script.nextInt (100);

        if (p < 80)
            return script.nextFloat();
        if (p < 88)
            return -2.0f + 5.0f * script.nextFloat();
        if (p < 92)
            return script.nextBool() ? 1.0e30f : -1.0e30f;
        if (p < 96)
            return std::numeric_limits<float>::quiet_NaN();

        return script.nextBool() ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }

    void randomiseEveryParameter (juce::Random& script)
    {
        for (auto* p : parameters)
            p->setValueNotifyingHost (script.nextFloat());
    }

    void automate (juce::Random& script)
    {
        if (script.nextInt (4) == 0)
            for (int k = 1 + script.nextInt (4); --k >= 0;)
                parameters[(size_t) script.nextInt ((int) parameters.size())]->setValueNotifyingHost (hostValue (script));

        if (script.nextInt (30) == 0)
            switchModeOrOrder (script);

        if (script.nextInt (100) == 0)
            hostBypassed = ! hostBypassed;

        if (script.nextInt (500) == 0)
            processor->loadFactoryPreset (script.nextInt ((int) processor->getFactoryPresets().size()));
    }

    void switchModeOrOrder (juce::Random& script)
    {
        static constexpr const char* switches[] { "comp.mode", "eq.mode", "comp.preEq", "gate.mode" };
        auto* p = processor->getValueTreeState().getParameter (switches[script.nextInt ((int) std::size (switches))]);
        const auto steps = std::max (2, p->getNumSteps());
        p->setValueNotifyingHost ((float) script.nextInt (steps) / (float) (steps - 1));
    }

    //==============================================================================
    /** Processes n samples of fresh input and checks them; returns the time processing took. */
    double processOneBlock (int n, int mainChannels, int keyChannels)
    {
        const auto channels = mainChannels + keyChannels;
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, n);

        mainSource.fill (block.getArrayOfWritePointers(), mainChannels, n);
        keySource.fill (block.getArrayOfWritePointers() + mainChannels, keyChannels, n);

        for (int c = 0; c < mainChannels; ++c)
            std::copy_n (block.getReadPointer (c), n, input[(size_t) c].data());

        const auto start = Clock::now();
        {
            ScopedAllocationCounter allocations;

            if (hostBypassed)
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);

            findings.allocations += allocations.count();
        }
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();

        processingSeconds += seconds;
        ++blocks;
        checkOutput (block, mainChannels);
        return seconds;
    }

    void checkOutput (const juce::AudioBuffer<float>& block, int mainChannels)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            float in[2] {}, delayed[2] {};

            for (int c = 0; c < mainChannels; ++c)
                in[c] = input[(size_t) c][(size_t) i];

            dry.push (in, delayed);

            for (int c = 0; c < mainChannels; ++c)
                checkSample (block.getSample (c, i), delayed[c], c, i);
        }
    }

    void checkSample (float y, float drySample, int channel, int index)
    {
        const auto describe = [&]
        {
            std::ostringstream text;
            text << "block " << blocks << ", channel " << channel << ", sample " << index << ": " << y
                 << " (dry " << drySample << ")";
            return text.str();
        };

        if (! std::isfinite (y))
        {
            if (findings.nonFinite++ == 0)
                findings.firstNonFinite = describe();
            return;
        }

        // Without a huge dry sample the wet limits alone bound the output.
        if (std::abs (drySample) <= 1.0f)
            largestOutput = std::max (largestOutput, std::abs (y));

        if (std::abs (y) > std::max (wetBound, std::abs (drySample)) * (1.0f + boundSlack))
            if (findings.outOfBound++ == 0)
                findings.firstOutOfBound = describe();

        if (std::fpclassify (y) == FP_SUBNORMAL)
            if (findings.denormal++ == 0)
                findings.firstDenormal = describe();
    }

    /** The first replayed stretch records its output; the second must match it. */
    void compareWithReplay (int timedIndex, juce::int64 start, int n, int mainChannels)
    {
        for (int c = 0; c < mainChannels; ++c)
        {
            auto& recorded = replayOutput[(size_t) c];
            const auto* out = storage.getReadPointer (c);

            if (timedIndex == 0)
            {
                recorded.insert (recorded.end(), out, out + n);
                continue;
            }

            for (int i = 0; i < n; ++i)
            {
                const auto difference = std::abs (out[i] - recorded[(size_t) (start + i)]);

                if (difference != 0.0f)
                {
                    ++replayMismatches;
                    replayLargestDifference = std::max (replayLargestDifference, difference);
                }
            }
        }
    }

    /** A block while unprepared (before the first prepare, after a release) must come back as
        the host gave it. */
    void processUnpreparedBlock()
    {
        const auto channels = currentMainChannels + currentKeyChannels;
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, 777);
        SoakSignalSource source (blocks);
        source.fill (block.getArrayOfWritePointers(), channels, block.getNumSamples());

        juce::AudioBuffer<float> copy;
        copy.makeCopyOf (block);
        processor->processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            if (std::memcmp (block.getReadPointer (c), copy.getReadPointer (c), sizeof (float) * (size_t) block.getNumSamples()) != 0)
                ++findings.touchedWhileUnprepared;
    }

    //==============================================================================
    std::unique_ptr<SLVX4820AudioProcessor> processor = std::make_unique<SLVX4820AudioProcessor>();
    std::vector<juce::RangedAudioParameter*> parameters;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> storage { 4, largestBlock };
    std::array<std::vector<float>, 2> input { std::vector<float> (largestBlock), std::vector<float> (largestBlock) };
    std::array<std::vector<float>, 2> replayOutput;
    SoakSignalSource mainSource { 1 }, keySource { 2 };
    DryReference dry;
    bool hostBypassed = false;
    int currentMainChannels = 2, currentKeyChannels = 0;
    int timedStretchesDone = 0;
};

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

//==============================================================================
TEST (Soak, MinutesOfHostileHostUseStayFiniteBoundedAndSteady)
{
    SoakRun soak;
    soak.run();

    EXPECT_GE (soak.secondsAt48k, 0.99 * secondsAt48kHz);

    const auto& f = soak.findings;
    EXPECT_EQ (f.nonFinite, 0) << f.firstNonFinite;
    EXPECT_EQ (f.outOfBound, 0) << "bound " << wetBound << ": " << f.firstOutOfBound;
    EXPECT_EQ (f.denormal, 0) << f.firstDenormal;
    EXPECT_EQ (f.allocations, 0);
    EXPECT_EQ (f.touchedWhileUnprepared, 0);

    // The same script after minutes of abuse: any state left over from earlier stretches, or a
    // non-finite value stuck somewhere, would change the sound.
    EXPECT_EQ (soak.replayMismatches, 0) << "largest difference " << soak.replayLargestDifference;

    // A leak or a growing structure shows as rising cost; slice by slice the two replays do the
    // same work, and the median ratio ignores bursts of load from elsewhere on the machine.
    std::vector<double> ratios;
    for (int s = 0; s < slicesPerTimedStretch; ++s)
        ratios.push_back (soak.sliceCostNs[1][(size_t) s] / soak.sliceCostNs[0][(size_t) s]);

    const auto ratio = median (ratios);
    EXPECT_LT (ratio, 3.0);

    std::vector<double> first (soak.sliceCostNs[0].begin(), soak.sliceCostNs[0].end());
    std::vector<double> last (soak.sliceCostNs[1].begin(), soak.sliceCostNs[1].end());
    std::printf ("soak: %.1f s of audio (%.1f s at 48 kHz) in %lld blocks, %.2f s processing, largest output %g (bound %g); "
                 "cost per sample first minute %.1f ns, last minute %.1f ns, median slice ratio %.2f\n",
                 soak.totalSeconds, soak.secondsAt48k, (long long) soak.blocks, soak.processingSeconds,
                 (double) soak.largestOutput, (double) wetBound, median (first), median (last), ratio);
}

} // namespace
