/*
 * Checks the input filters' behaviour by comparing output buffers, mostly for exact equality:
 * against the untouched input, or against a second filter instance that reached the same state by
 * another route. Test signals are generated deterministically and go through processInBlocks,
 * which repeats the settings before every block, so fades and glides advance as they would under
 * the real owner. Filter state carries over from one call to the next, so the order of the runs
 * within a test is part of what it checks. Several tests also assert that something did change,
 * which keeps a filter that does nothing from passing.
 */
#include "FilterMeasurement.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

using slvx4820::dsp::InputFilters;
using selvane::test::FilterSettings;

namespace
{

// The same length and seed give the same samples, so a test can call this again to get back an
// input that was processed in place.
std::vector<float> noise (size_t length, unsigned seed = 1)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> samples (length);

    for (auto& s : samples)
        s = distribution (generator);

    return samples;
}

// The phase is computed from the index in double rather than accumulated, so a long signal does
// not drift in frequency.
std::vector<float> sine (size_t length, double frequencyHz, double sampleRate, float amplitude = 0.5f)
{
    std::vector<float> samples (length);

    for (size_t i = 0; i < length; ++i)
        samples[i] = amplitude * (float) std::sin (2.0 * M_PI * frequencyHz * (double) i / sampleRate);

    return samples;
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); });
}

//==============================================================================
class InputFiltersTest : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;

    InputFiltersTest()
    {
        slvx4820::dsp::prepareInputFilters (filters, sampleRate, 1);
    }

    // Takes the samples by value, so the caller's input survives for the comparison. The fixture's
    // filters keep their state between calls; a later run continues where the last one ended.
    std::vector<float> run (const FilterSettings& settings, std::vector<float> samples, int blockSize = 512)
    {
        selvane::test::processInBlocks (filters, settings, samples, blockSize);
        return samples;
    }

    InputFilters filters;
};

TEST_F (InputFiltersTest, BothOffIsABitExactCopy)
{
    // Includes values a filter would round: tiny, huge and subnormal samples.
    auto input = noise (10000);
    // 1.0e-40f lies below the smallest normal float, about 1.18e-38, so a path that flushes
    // subnormals would lose it.
    input[10] = 1.0e-40f;
    input[11] = 3.0e38f;
    input[12] = -1.0e-30f;

    EXPECT_EQ (run ({}, input), input);
}

TEST_F (InputFiltersTest, BothOffAfterTheFadesIsABitExactCopy)
{
    const auto input = noise (48000);
    // The result is dropped on purpose: this call is here to leave both filters fully on, so that
    // the next run has something to fade out.
    run ({ 100.0f, 5000.0f, true }, input);

    // With blocks of 100 the 480-sample fade ends inside the fifth block, so the exact copy has to
    // begin in the middle of a block.
    const auto output = run ({}, input, 100);

    // Wet amounts fade out over 10 ms; from then on nothing is touched.
    const auto fadeLength = (size_t) (0.01 * sampleRate);
    // Proves the filters were really on when the fade began; without it the test would also pass
    // if they had never touched the signal.
    EXPECT_NE (std::vector<float> (output.begin(), output.begin() + 400),
               std::vector<float> (input.begin(), input.begin() + 400));
    EXPECT_EQ (std::vector<float> (output.begin() + (long) fadeLength, output.end()),
               std::vector<float> (input.begin() + (long) fadeLength, input.end()));
}

TEST_F (InputFiltersTest, SwitchingOnAgainStartsFromClearedMemories)
{
    run ({ 400.0f, 3000.0f, true }, noise (4800));
    // 4800 samples are 100 ms, well past the 10 ms fade, so both filters are fully off before they
    // are switched on again.
    run ({}, std::vector<float> (4800, 0.0f));

    // Silence into a filter with no memory of the earlier noise stays exact silence.
    const auto output = run ({ 400.0f, 3000.0f, true }, std::vector<float> (4800, 0.0f));
    EXPECT_EQ (output, std::vector<float> (4800, 0.0f));
}

TEST_F (InputFiltersTest, SwitchingOffKeepsTheFrequency)
{
    // The high-pass section runs on the dry input whatever its wet amount, so a filter that is
    // faded half out and back in at the same setting must end exactly where a filter that stayed
    // on is: any glide of the frequency meanwhile would have changed its coefficients.
    const FilterSettings on { 400.0f, 0.0f, true };
    const auto input = noise (9600);

    InputFilters alwaysOn;
    slvx4820::dsp::prepareInputFilters (alwaysOn, sampleRate, 1);
    auto reference = input;
    selvane::test::processInBlocks (alwaysOn, on, reference, 32);

    auto output = input;
    const auto fadeLength = (size_t) (0.01 * sampleRate);
    std::vector<float> first (output.begin(), output.begin() + 4800);
    // Half the fade is 240 samples, so the wet amount is still partway when the filter returns.
    // The 9600 samples split into 4800 on, 240 off and 4560 back on.
    std::vector<float> off (output.begin() + 4800, output.begin() + 4800 + (long) fadeLength / 2);
    std::vector<float> back (output.begin() + 4800 + (long) fadeLength / 2, output.end());
    run (on, first, 32);
    off = run ({ 0.0f, 0.0f, true }, off, 32);
    back = run (on, back, 32);

    const auto settledFrom = fadeLength;
    ASSERT_GT (back.size(), settledFrom);
    EXPECT_NE (std::vector<float> (off.begin(), off.end()),
               std::vector<float> (reference.begin() + 4800, reference.begin() + 4800 + (long) off.size()));
    // Both buffers end at the same input sample, so they are aligned from the end: 4560 - 480 =
    // 4080 samples are compared. The last part starts at sample 5040, which is not a multiple of
    // 32, so the result must not depend on where blocks begin either.
    EXPECT_EQ (std::vector<float> (back.begin() + (long) settledFrom, back.end()),
               std::vector<float> (reference.end() - (long) (back.size() - settledFrom), reference.end()));
}

TEST_F (InputFiltersTest, FirstSettingsAfterPrepareApplyWithoutAGlide)
{
    const FilterSettings settings { 200.0f, 6000.0f, true };
    const auto length = (size_t) (0.1 * sampleRate);
    const auto immediate = selvane::test::impulseResponse (filters, settings, length);

    InputFilters settled;
    slvx4820::dsp::prepareInputFilters (settled, sampleRate, 1);
    // Settling runs on silence, which leaves no signal in the memories; the impulse response can
    // then differ only through the coefficients the glide ended on.
    selvane::test::settle (settled, { 30.0f, 15000.0f, false }, sampleRate);
    selvane::test::settle (settled, settings, sampleRate);

    EXPECT_EQ (immediate, selvane::test::impulseResponse (settled, settings, length));

    // The same after a reset, even with the glides parked elsewhere.
    slvx4820::dsp::resetInputFilters (settled);
    // The impulse response measured just before has left its tail in the filter, so equality here
    // also needs the reset to clear the memories.
    EXPECT_EQ (immediate, selvane::test::impulseResponse (settled, settings, length));
}

TEST (InputFiltersGlide, SmallGlidesEndExactlyOnTheSetting)
{
    // Glides redesign only after a 0.2 % move, so a slow, small glide would otherwise stop up to
    // 0.2 % short; once it has arrived the filter must be exactly the one the setting gives.
    constexpr double rate = 384000.0;
    // Each frequency moves by 1 % from its start, 100 to 101 Hz and 10000 to 10100 Hz, spread over
    // many samples at this high rate. The slope changes in the same step.
    const FilterSettings target { 101.0f, 10100.0f, true };
    const auto length = (size_t) (0.2 * rate);

    InputFilters glided;
    slvx4820::dsp::prepareInputFilters (glided, rate, 1);
    selvane::test::settle (glided, { 100.0f, 10000.0f, false }, rate);
    selvane::test::settle (glided, target, rate);

    InputFilters direct;
    slvx4820::dsp::prepareInputFilters (direct, rate, 1);

    EXPECT_EQ (selvane::test::impulseResponse (glided, target, length),
               selvane::test::impulseResponse (direct, target, length));
}

TEST (InputFiltersChannels, ChannelsBeyondThePreparedCountPassUntouched)
{
    InputFilters filters;
    slvx4820::dsp::prepareInputFilters (filters, 48000.0, 1);

    auto left = noise (1024, 1);
    auto right = noise (1024, 2);
    const auto rightCopy = right;
    float* channels[] = { left.data(), right.data() };

    filters.setParameters (200.0f, 0.0f, false);
    filters.process (channels, 2, 1024);

    EXPECT_EQ (right, rightCopy);
    // Shows that the prepared channel was filtered in the same call that left the other alone.
    EXPECT_NE (left, noise (1024, 1));
}

TEST (InputFiltersChannels, NullChannelsAndEmptyCallsAreSkipped)
{
    InputFilters filters;
    slvx4820::dsp::prepareInputFilters (filters, 48000.0, 2);
    filters.setParameters (200.0f, 5000.0f, false);

    auto right = noise (256);
    float* channels[] = { nullptr, right.data() };
    // The null first channel must not stop the second from being filtered, which the last check
    // confirms.
    filters.process (channels, 2, 256);
    filters.process (nullptr, 2, 256);
    filters.process (channels, 0, 256);
    filters.process (channels, 2, 0);

    EXPECT_TRUE (allFinite (right));
    EXPECT_NE (right, noise (256));
}

//==============================================================================
// A non-finite sample is read as 0: the output is exactly that of the signal with a 0 there,
// before and after.
class NonFiniteSample : public ::testing::TestWithParam<float>
{
};

TEST_P (NonFiniteSample, IsReadAsZero)
{
    const FilterSettings settings { 60.0f, 5000.0f, true };
    auto withBadSample = sine (4800, 440.0, 48000.0);
    auto withZero = withBadSample;
    // Sample 1000 falls in the second block of 512, so later blocks show whether anything was
    // carried over in the filter's state.
    withBadSample[1000] = GetParam();
    withZero[1000] = 0.0f;

    InputFilters a, b;
    slvx4820::dsp::prepareInputFilters (a, 48000.0, 1);
    slvx4820::dsp::prepareInputFilters (b, 48000.0, 1);
    selvane::test::processInBlocks (a, settings, withBadSample);
    selvane::test::processInBlocks (b, settings, withZero);

    // NaN never compares equal to itself, so a NaN in the output would fail here as well.
    EXPECT_EQ (withBadSample, withZero);
    EXPECT_TRUE (allFinite (withBadSample));
}

INSTANTIATE_TEST_SUITE_P (Values, NonFiniteSample,
                          ::testing::Values (std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity()));

//==============================================================================
// Extreme samples never leave a non-finite state behind: the output stays finite and, once the
// burst has died away, the filter behaves as if it never happened.
class ExtremeInput : public ::testing::TestWithParam<float>
{
};

TEST_P (ExtremeInput, LeavesTheFilterUsable)
{
    constexpr double rate = 48000.0;
    const FilterSettings settings { 20.0f, 3000.0f, true };
    const auto burst = (size_t) 100;
    // Three seconds of silence give the 20 Hz high-pass, the slowest part to decay, time to ring
    // out before the probe starts.
    const auto recovery = (size_t) (3.0 * rate);
    const auto probe = sine (4800, 1000.0, rate);

    std::vector<float> withBurst (burst + recovery, 0.0f);
    std::fill (withBurst.begin(), withBurst.begin() + (long) burst, GetParam());
    withBurst.insert (withBurst.end(), probe.begin(), probe.end());

    std::vector<float> clean (burst + recovery, 0.0f);
    clean.insert (clean.end(), probe.begin(), probe.end());

    InputFilters a, b;
    slvx4820::dsp::prepareInputFilters (a, rate, 1);
    slvx4820::dsp::prepareInputFilters (b, rate, 1);
    selvane::test::processInBlocks (a, settings, withBurst);
    selvane::test::processInBlocks (b, settings, clean);

    ASSERT_TRUE (allFinite (withBurst));

    // Only the probe is compared, and with a tolerance, since a decaying remainder of the burst
    // need not be exactly zero. ASSERT stops at the first bad sample instead of reporting
    // thousands.
    for (size_t i = burst + recovery; i < withBurst.size(); ++i)
        ASSERT_NEAR (withBurst[i], clean[i], 1.0e-5f) << "at sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Values, ExtremeInput,
                          ::testing::Values (1.0e6f, -1.0e6f, std::numeric_limits<float>::max(),
                                             std::numeric_limits<float>::lowest(),
                                             std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity()));

//==============================================================================
TEST (InputFiltersRealTime, ProcessAndSetParametersDoNotAllocate)
{
    InputFilters filters;
    slvx4820::dsp::prepareInputFilters (filters, 96000.0, 2);

    auto left = noise (4096, 1);
    auto right = noise (4096, 2);
    float* channels[] = { left.data(), right.data() };

    // Created after the buffers and the prepare calls, which may allocate, so that the count
    // covers the processing alone.
    const selvane::test::ScopedAllocationCounter allocations;

    // Each row switches a filter or the slope relative to the one before, so fades and redesigns
    // happen while allocations are counted, not just steady processing.
    for (const auto& s : { FilterSettings { 100.0f, 8000.0f, true }, FilterSettings { 0.0f, 0.0f, false },
                           FilterSettings { 300.0f, 0.0f, false }, FilterSettings { 0.0f, 15000.0f, true } })
    {
        for (int block = 0; block < 8; ++block)
        {
            filters.setParameters (s.hpfHz, s.lpfHz, s.slope18);
            filters.process (channels, 2, 4096);
        }
    }

    (void) InputFilters::evaluateResponseDb (100.0f, 8000.0f, true, 96000.0, 50.0f);

    EXPECT_EQ (allocations.count(), 0);
}

} // namespace
