// Latency, the at-rest pure delay, re-activation, block-size independence, parameter
// sanitising and the no-allocation rule of the tone/saturation stage.

#include "dsp/ToneSaturation.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace slvx4820::dsp
{
// GoogleTest finds this overload through the argument's type, so it has to live in the namespace
// of ToneSaturationParameters. It makes failing parameterised cases readable.
void PrintTo (const ToneSaturationParameters& p, std::ostream* os)
{
    *os << "tilt " << p.tiltDb << " dB, drive " << p.driveDb << " dB, character " << p.character;
}
} // namespace slvx4820::dsp

namespace
{
using slvx4820::dsp::ToneSaturation;
using slvx4820::dsp::ToneSaturationParameters;
using Signal = std::vector<std::vector<float>>;

// Tilt and drive sit just under the 0.01 dB threshold instead of at 0, so the tests also pin that
// such small settings count as rest.
constexpr ToneSaturationParameters atRest { 0.009f, 0.009f, 0.35f };
constexpr ToneSaturationParameters tiltOnly { 4.5f, 0.0f, 0.35f };
constexpr ToneSaturationParameters driven { -2.0f, 14.0f, 0.6f };

// The same arguments give the same signal on each run. The channels are drawn one after the other
// from a single generator, so they differ from each other.
Signal makeNoise (int numChannels, int numSamples, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Signal signal ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

    for (auto& channel : signal)
        for (auto& x : channel)
            x = dist (rng);

    return signal;
}

/** Runs [start, end) of the signal through the stage in place, with block sizes taken in turn. */
void render (ToneSaturation& stage, Signal& signal, int start, int end, const std::vector<int>& blockSizes)
{
    const auto numChannels = (int) signal.size();
    // Allocated once for the largest size, so that the setSize calls in the loop only shrink it.
    // The list must not be empty, as the result of max_element is dereferenced.
    juce::AudioBuffer<float> buffer (numChannels, *std::max_element (blockSizes.begin(), blockSizes.end()));
    size_t next = 0;

    for (auto position = start; position < end;)
    {
        // The list is reused from its start when it runs out, and each call to render begins at
        // its first entry. The last block is cut to fit: 0 to 1000 in blocks of 256 gives three
        // full ones and one of 232. Sizes must be positive, or the position would not advance.
        const auto count = std::min (blockSizes[next++ % blockSizes.size()], end - position);
        buffer.setSize (numChannels, count, false, false, true);

        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, signal[(size_t) c].data() + position, count);

        stage.process (buffer);

        for (int c = 0; c < numChannels; ++c)
            std::copy_n (buffer.getReadPointer (c), count, signal[(size_t) c].data() + position);

        position += count;
    }
}

// Sizes run from 1 to the maximum inclusive, so the result suits a stage prepared with that
// maximum.
std::vector<int> randomBlockSizes (int maximum, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> dist (1, maximum);
    std::vector<int> sizes (64);

    for (auto& size : sizes)
        size = dist (rng);

    return sizes;
}

// Length of the fade into or out of rest in samples, rounded down: 44.1 kHz gives 661 from 661.5.
int activeRampLength (double sampleRate) { return (int) std::floor (0.015 * sampleRate); }

//==============================================================================
class ToneRateTest : public ::testing::TestWithParam<double>
{
};

INSTANTIATE_TEST_SUITE_P (Rates, ToneRateTest, ::testing::Values (8000.0, 44100.0, 48000.0, 96000.0, 384000.0));

TEST_P (ToneRateTest, ActivePathPeaksAtTheReportedLatency)
{
    ToneSaturation stage;
    stage.prepare (GetParam(), 512, 2);
    stage.setParameters ({ 0.02f, 0.0f, 0.35f }); // just above the activity threshold

    const auto numSamples = 1024;
    Signal signal (2, std::vector<float> (numSamples, 0.0f));
    // Opposite signs on the two channels would expose a mix-up between them, and are why the peak
    // is searched by magnitude. With a latency of 49 it has to appear at sample 149.
    signal[0][100] = 0.5f;
    signal[1][100] = -0.5f;
    render (stage, signal, 0, numSamples, { 512 });

    for (int c = 0; c < 2; ++c)
    {
        const auto& y = signal[(size_t) c];
        const auto peak = std::max_element (y.begin(), y.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ ((int) (peak - y.begin()) - 100, stage.getLatencySamples()) << "channel " << c;
        // The height is only held to within a tenth, since the filters in the active path need not
        // return a single-sample impulse at its exact height.
        EXPECT_NEAR (std::abs (*peak), 0.5f, 0.05f);
    }
}

TEST_P (ToneRateTest, BecomesABitExactDelayOnceTheActivityRampEnds)
{
    const auto rate = GetParam();
    const auto changeAt = (int) (0.05 * rate);
    const auto numSamples = changeAt + activeRampLength (rate) + 4096;
    const auto input = makeNoise (2, numSamples, 0.9f, 7);
    const auto blocks = randomBlockSizes (700, 11);

    ToneSaturation stage;
    stage.prepare (rate, 700, 2);
    stage.setParameters (driven);

    auto output = input;
    // Rendering in two calls puts a block boundary exactly at changeAt, whatever the random sizes
    // are, so the fade is known to start on that sample.
    render (stage, output, 0, changeAt, blocks);
    stage.setParameters (atRest);
    render (stage, output, changeAt, numSamples, blocks);

    const auto latency = stage.getLatencySamples();
    ASSERT_EQ (latency, 49);

    // At 48 kHz the change is at 2400 and the fade takes 720 samples, so checking starts at 3120,
    // against input sample 3071. The comparison is exact: any remainder of the processed path
    // would fail it.
    for (int c = 0; c < 2; ++c)
        for (auto i = changeAt + activeRampLength (rate); i < numSamples; ++i)
            ASSERT_EQ (output[(size_t) c][(size_t) i], input[(size_t) c][(size_t) (i - latency)]) << "channel " << c << " sample " << i;
}

TEST (ToneSaturationLatency, IsFixedByPrepareAndKeptWhileAtRest)
{
    ToneSaturation stage;
    EXPECT_EQ (stage.getLatencySamples(), 0);

    // The processor asks this during its construction, before the host prepares it.
    stage.prepare (48000.0, 1, 2);
    EXPECT_EQ (stage.getLatencySamples(), 49);

    // Rates of -1 and 0 are included because prepare must report the same latency even for a rate
    // it cannot use.
    for (auto rate : { -1.0, 0.0, 8000.0, 384000.0 })
    {
        stage.prepare (rate, 8192, 1);
        EXPECT_EQ (stage.getLatencySamples(), 49) << rate;
    }
}

TEST (ToneSaturationAtRest, StartsAsAPureDelayThatZeroesNonFiniteInput)
{
    ToneSaturation stage;
    stage.prepare (48000.0, 256, 2);
    stage.setParameters (atRest);

    auto input = makeNoise (2, 2000, 0.5f, 3);
    // With a delay of 49 these samples come out at 349 in the first channel and at 350 and 351 in
    // the second. Each must turn into a single zero, with its neighbours unchanged.
    input[0][300] = std::numeric_limits<float>::quiet_NaN();
    input[1][301] = std::numeric_limits<float>::infinity();
    input[1][302] = -std::numeric_limits<float>::infinity();

    auto output = input;
    render (stage, output, 0, 2000, { 256 });

    const auto latency = stage.getLatencySamples();

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 2000; ++i)
        {
            // The first 49 outputs come from before the signal began and have to be silent.
            const auto source = i >= latency ? input[(size_t) c][(size_t) (i - latency)] : 0.0f;
            ASSERT_EQ (output[(size_t) c][(size_t) i], std::isfinite (source) ? source : 0.0f) << c << " " << i;
        }
    }
}

TEST (ToneSaturationAtRest, ReactivationStartsFromClearedState)
{
    // Two stages see the same parameter history; one had loud audio before resting, the other
    // silence. If every filter, follower and the oversampler restart from zero, both give the
    // same output once the stage becomes active again.
    const auto rate = 48000.0;
    const auto activeEnd = 9000;
    const auto restEnd = 9000 + 4000;
    const auto numSamples = restEnd + 12000;
    const auto blocks = randomBlockSizes (512, 5);

    auto loud = makeNoise (2, numSamples, 1.5f, 21);
    auto quiet = loud;

    for (int c = 0; c < 2; ++c)
    {
        // Silence up to restEnd, while the noise after it stays identical in both signals.
        std::fill (quiet[(size_t) c].begin(), quiet[(size_t) c].begin() + restEnd, 0.0f);
        // The loud signal plays on for 2000 samples after the change, so the 720-sample fade to
        // rest happens under sound. The 2000 zeros that follow flush the dry delay; otherwise its
        // last 49 samples would differ at restEnd for a reason unrelated to the cleared state.
        std::fill (loud[(size_t) c].begin() + activeEnd + 2000, loud[(size_t) c].begin() + restEnd, 0.0f);
    }

    // Each run builds its own stage and uses the same block list, so the signal's past is the only
    // difference between the two.
    auto run = [&] (Signal& signal)
    {
        ToneSaturation stage;
        stage.prepare (rate, 512, 2);
        stage.setParameters ({ 3.0f, 18.0f, 0.8f });
        render (stage, signal, 0, activeEnd, blocks);
        stage.setParameters (atRest);
        render (stage, signal, activeEnd, restEnd, blocks);
        stage.setParameters ({ 3.0f, 18.0f, 0.8f });
        render (stage, signal, restEnd, numSamples, blocks);
    };

    run (loud);
    run (quiet);

    for (int c = 0; c < 2; ++c)
        for (auto i = restEnd; i < numSamples; ++i)
            ASSERT_EQ (loud[(size_t) c][(size_t) i], quiet[(size_t) c][(size_t) i]) << c << " " << i;
}

//==============================================================================
class ToneBlockSizeTest : public ::testing::TestWithParam<ToneSaturationParameters>
{
};

// One setting for each way through the stage: resting, tilt without drive, and both together.
INSTANTIATE_TEST_SUITE_P (Settings, ToneBlockSizeTest, ::testing::Values (atRest, tiltOnly, driven));

TEST_P (ToneBlockSizeTest, OutputDoesNotDependOnHowTheHostSplitsBlocks)
{
    const auto numSamples = 20000;
    auto reference = makeNoise (2, numSamples, 0.7f, 99);
    reference[0][5000] = 6.0f; // something for the clip and limiter to act on

    auto split = reference;

    auto run = [] (Signal& signal, const std::vector<int>& blocks)
    {
        ToneSaturation stage;
        stage.prepare (44100.0, 1024, 2);
        stage.setParameters (GetParam());
        render (stage, signal, 0, (int) signal[0].size(), blocks);
    };

    run (reference, { 1024 });
    run (split, randomBlockSizes (1024, 17));

    // Equality is exact, so whatever the stage updates at intervals has to be counted in samples
    // across blocks and must not restart with each one.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (reference[(size_t) c], split[(size_t) c]) << "channel " << c;
}

TEST (ToneSaturationBlocks, ABlockLongerThanPreparedIsLeftUntouchedAndSkipped)
{
    const auto input = makeNoise (2, 3000, 0.5f, 4);

    // Runs the same signal with or without one extra block of 257 samples, one more than prepared,
    // after sample 1000. Equal results show that the refused block left no trace in the stage's
    // state.
    auto runWithOversizedBlock = [&] (bool insertOversizedBlock)
    {
        ToneSaturation stage;
        stage.prepare (48000.0, 256, 2);
        stage.setParameters (driven);
        auto signal = input;
        render (stage, signal, 0, 1000, { 256 });

        if (insertOversizedBlock)
        {
            auto tooLong = makeNoise (2, 257, 0.5f, 8);
            juce::AudioBuffer<float> buffer (2, 257);

            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, tooLong[(size_t) c].data(), 257);

            stage.process (buffer);

            // These are EXPECT checks because the lambda returns a value, and a failing ASSERT can
            // only leave a function that returns void.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 257; ++i)
                    EXPECT_EQ (buffer.getSample (c, i), tooLong[(size_t) c][(size_t) i]);
        }

        render (stage, signal, 1000, 3000, { 256 });
        return signal;
    };

    EXPECT_EQ (runWithOversizedBlock (true), runWithOversizedBlock (false));
}

// An unprepared stage passes audio through without even a delay, in keeping with the latency of 0
// it reports at that point.
TEST (ToneSaturationBlocks, DoesNothingBeforePrepare)
{
    ToneSaturation stage;
    stage.setParameters (driven);
    auto signal = makeNoise (2, 64, 0.5f, 1);
    const auto input = signal;
    render (stage, signal, 0, 64, { 64 });
    EXPECT_EQ (signal, input);
}

//==============================================================================
struct SanitisingCase
{
    // A case holds when the given settings and their equivalent produce the same output, so the
    // sanitising is judged by sound alone.
    const char* name;
    ToneSaturationParameters given;
    ToneSaturationParameters equivalent;
};

constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// Infinity is replaced, not clamped: an infinite drive becomes 0, whereas 100 becomes 24. The
// first case ends at rest, where character has no effect, so the second adds 10 dB of drive to
// make the fallback of 0.35 audible.
const SanitisingCase sanitisingCases[] = {
    { "non-finite fall back to 0, 0, 0.35", { nan, inf, -inf }, { 0.0f, 0.0f, 0.35f } },
    { "non-finite tilt and character with drive", { -inf, 10.0f, nan }, { 0.0f, 10.0f, 0.35f } },
    { "above range", { 40.0f, 100.0f, 3.0f }, { 6.0f, 24.0f, 1.0f } },
    { "below range", { -40.0f, -5.0f, -1.0f }, { -6.0f, 0.0f, 0.0f } },
};

TEST (ToneSaturationParameters, NonFiniteAndOutOfRangeValuesAreReplacedOrClamped)
{
    const auto input = makeNoise (2, 6000, 0.8f, 12);

    for (const auto& testCase : sanitisingCases)
    {
        auto run = [&] (const ToneSaturationParameters& parameters)
        {
            ToneSaturation stage;
            stage.prepare (48000.0, 512, 2);
            stage.setParameters (parameters);
            auto signal = input;
            render (stage, signal, 0, 6000, { 512 });
            return signal;
        };

        const auto given = run (testCase.given);
        EXPECT_EQ (given, run (testCase.equivalent)) << testCase.name;

        // Needed besides the comparison, since equal infinities in both runs would pass it.
        for (const auto& channel : given)
            for (auto x : channel)
                ASSERT_TRUE (std::isfinite (x)) << testCase.name;
    }
}

TEST (ToneSaturationParameters, ResetSnapsToTheStoredParameters)
{
    const auto input = makeNoise (2, 4000, 0.6f, 31);

    ToneSaturation fresh;
    fresh.prepare (48000.0, 512, 2);
    fresh.setParameters (driven);
    auto expected = input;
    render (fresh, expected, 0, 4000, { 512 });

    ToneSaturation used;
    used.prepare (48000.0, 512, 2);
    used.setParameters (tiltOnly);
    auto scratch = makeNoise (2, 3000, 1.0f, 32);
    render (used, scratch, 0, 3000, { 512 });
    used.setParameters (driven);
    // Reset has to follow setParameters, so that driven is already stored when it acts. Without it
    // the settings would glide over from tiltOnly and the old audio would linger in the filters,
    // and the output would differ from that of the fresh stage.
    used.reset();
    auto actual = input;
    render (used, actual, 0, 4000, { 512 });

    EXPECT_EQ (actual, expected);
}

//==============================================================================
TEST (ToneSaturationRealtime, ProcessNeverAllocates)
{
    ToneSaturation stage;
    stage.prepare (96000.0, 2048, 2);

    const auto signal = makeNoise (2, 2048, 1.2f, 77);
    juce::AudioBuffer<float> buffer (2, 2048);
    // The order takes the stage to rest twice and wakes it once by tilt alone and once with drive.
    const ToneSaturationParameters sequence[] = { driven, atRest, tiltOnly, { 6.0f, 24.0f, 1.0f }, atRest, driven };
    const auto blocks = randomBlockSizes (2048, 3);

    // Counting starts only here, after the stage, the test signal, the buffer and the block list
    // have claimed their memory.
    selvane::test::ScopedAllocationCounter allocations;

    // Each setting runs long enough for its ramps to finish, so the stage goes to rest and
    // comes back to life inside the counted region.
    for (const auto& parameters : sequence)
    {
        stage.setParameters (parameters);

        // Forty sizes averaging about 1000 samples far exceed the fade of 1440 samples at 96 kHz.
        for (size_t b = 0; b < 40; ++b)
        {
            const auto count = blocks[b];
            // This call is counted too. It stays free of allocation because the buffer was created
            // at the maximum of 2048 and may reuse that memory.
            buffer.setSize (2, count, false, false, true);

            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, signal[(size_t) c].data(), count);

            stage.process (buffer);
        }
    }

    EXPECT_EQ (allocations.count(), 0);
}

} // namespace
