/*
 * Runs the gate on generated signals through GateRig and checks its key filters, its handling of
 * settings, its independence of block size, its recovery from extreme samples and its freedom from
 * allocation. Most tests define a local render function that builds a fresh rig, processes a copy
 * of one input and returns the output, so two renderings differ only in what the test varies. Many
 * then compare the outputs for exact equality, which works because equal settings lead to the same
 * arithmetic on each sample. Mode 0 is the plain gate; mode 1 is the expander, whose gain depends
 * on the key level and so reveals small changes in it.
 */
#include "GateRig.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using selvane::test::GateRig;
using selvane::test::Stereo;

namespace
{

constexpr float thresholdDb = -40.0f;

// The 40 dB range sets the closed gain to 10^(-40/20) = 0.01, the figure the key filter test
// expects. The short times let the gate settle well within a quarter of a second.
void useGate (GateRig& rig, int expanderMode = 0)
{
    rig.parameters.expanderMode = expanderMode;
    rig.parameters.thresholdDb = thresholdDb;
    rig.parameters.rangeDb = 40.0f;
    rig.parameters.attackMs = 1.0f;
    rig.parameters.holdMs = 10.0f;
    rig.parameters.releaseMs = 20.0f;
}

// Needs from to be less than samples.size(): an equal value divides by zero, and a larger one
// wraps the unsigned difference. The sum is kept in double so that many small squares don't lose
// precision.
float rms (const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;

    for (auto i = from; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];

    return (float) std::sqrt (sum / (double) (samples.size() - from));
}

bool allFinite (const Stereo& s)
{
    // std::isfinite is overloaded, so it can't be handed to std::all_of by its bare name; the
    // lambda picks the float version.
    const auto finite = [] (float x) { return std::isfinite (x); };
    return std::all_of (s.left.begin(), s.left.end(), finite) && std::all_of (s.right.begin(), s.right.end(), finite);
}

//==============================================================================
// The sidechain filters shape the key only: they decide what opens the gate.
struct KeyCase
{
    // Becomes the test's suffix, so it must be unique within the table and hold only characters
    // GoogleTest accepts in a name.
    const char* name;
    double toneHz;
    // Zero switches a filter off, here and in the low-pass setting.
    float scHpfHz;
    float scLpfHz;
    bool opens;
};

class SidechainFilters : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P (SidechainFilters, DecideWhatOpensTheGate)
{
    const auto& c = GetParam();
    GateRig rig;
    useGate (rig);
    rig.parameters.scHpfHz = c.scHpfHz;
    rig.parameters.scLpfHz = c.scLpfHz;

    // 20 dB above the threshold, unfiltered.
    const auto input = selvane::test::sineInBoth (thresholdDb + 20.0f, c.toneHz, 0.5, rig.sampleRate);
    // Processing is in place, so the input is kept apart for the gain measurement.
    auto output = input;
    rig.process (output);

    // Only the second half is measured, from 0.25 s on, so the attack, hold and release at the
    // start don't blur the settled gain.
    const auto from = input.size() / 2;
    const auto gain = rms (output.left, from) / rms (input.left, from);

    if (c.opens)
        EXPECT_NEAR (gain, 1.0f, 1.0e-4f);
    else
        EXPECT_NEAR (gain, 0.01f, 1.0e-4f);
}

// The tone sits at -20 dB against a threshold of -40 dB, so a filter must take more than 20 dB off
// it to keep the gate shut. A second-order high-pass at 1000 Hz lowers 50 Hz by about 40 x
// log10(20) = 52 dB, leaving a key near -72 dB. In the band-passed case the 2000 Hz high-pass
// setting acts as 1000 Hz, the top of its range.
INSTANTIATE_TEST_SUITE_P (Table, SidechainFilters,
                          ::testing::Values (KeyCase { "LowToneNoFilter", 50.0, 0.0f, 0.0f, true },
                                             KeyCase { "LowToneHighPassed", 50.0, 1000.0f, 0.0f, false },
                                             KeyCase { "LowToneLowPassed", 50.0, 0.0f, 1000.0f, true },
                                             KeyCase { "HighToneNoFilter", 10000.0, 0.0f, 0.0f, true },
                                             KeyCase { "HighToneLowPassed", 10000.0, 0.0f, 1000.0f, false },
                                             KeyCase { "HighToneHighPassed", 10000.0, 1000.0f, 0.0f, true },
                                             KeyCase { "MidToneBandPassed", 3000.0, 2000.0f, 5000.0f, true }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Key filter settings outside the ranges are limited to them (and to 0.49 x the rate), and
// unusable ones switch the filter off. Measured in the expander, whose gain follows the key
// level continuously.
struct KeySettingsCase
{
    const char* name;
    double sampleRate;
    float givenHpfHz, givenLpfHz;
    float equivalentHpfHz, equivalentLpfHz;
};

class SidechainSettings : public ::testing::TestWithParam<KeySettingsCase>
{
};

TEST_P (SidechainSettings, AreEquivalent)
{
    const auto& c = GetParam();
    const auto input = selvane::test::noiseBursts (0.5, c.sampleRate);

    const auto render = [&] (float hpfHz, float lpfHz)
    {
        GateRig rig (c.sampleRate);
        useGate (rig, 1);
        rig.parameters.scHpfHz = hpfHz;
        rig.parameters.scLpfHz = lpfHz;
        auto output = input;
        rig.process (output);
        return output.left;
    };

    EXPECT_EQ (render (c.givenHpfHz, c.givenLpfHz), render (c.equivalentHpfHz, c.equivalentLpfHz));
}

// NaN compares false with every limit, so a plain range comparison doesn't catch it; the tests
// below feed it in both as a setting and as a sample.
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// The ranges are 20 to 1000 Hz for the high-pass and 1000 to 20000 Hz for the low-pass. At 8000 Hz
// the rate sets the tighter bound: 0.49 x 8000 = 3920 Hz. Off and limited are different outcomes:
// 5 Hz is raised to 20 Hz but -100 Hz means off, and 30000 Hz is lowered to 20000 Hz but infinity
// means off.
INSTANTIATE_TEST_SUITE_P (
    Table, SidechainSettings,
    ::testing::Values (KeySettingsCase { "HighPassBelowRange", 48000.0, 5.0f, 0.0f, 20.0f, 0.0f },
                       KeySettingsCase { "HighPassAboveRange", 48000.0, 3000.0f, 0.0f, 1000.0f, 0.0f },
                       KeySettingsCase { "LowPassBelowRange", 48000.0, 0.0f, 500.0f, 0.0f, 1000.0f },
                       KeySettingsCase { "LowPassAboveRange", 48000.0, 0.0f, 30000.0f, 0.0f, 20000.0f },
                       KeySettingsCase { "LowPassLimitedByLowRate", 8000.0, 0.0f, 20000.0f, 0.0f, 3920.0f },
                       KeySettingsCase { "NegativeIsOff", 48000.0, -100.0f, 2000.0f, 0.0f, 2000.0f },
                       KeySettingsCase { "NonFiniteIsOff", 48000.0, nan, inf, 0.0f, 0.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SidechainSettingsChange, TinyMovesKeepTheFilterAndRealMovesChangeIt)
{
    const auto input = selvane::test::noiseBursts (1.0, 48000.0);

    const auto render = [&] (float secondHpfHz)
    {
        GateRig rig;
        useGate (rig, 1);
        rig.parameters.scHpfHz = 200.0f;
        Stereo output = input;
        Stereo second;
        const auto half = (long) input.size() / 2;
        // The second half is copied out before the resize below cuts it off. Both halves go
        // through the same rig, so the setting changes while the filter and envelope are in
        // mid-run.
        second.left.assign (output.left.begin() + half, output.left.end());
        second.right.assign (output.right.begin() + half, output.right.end());
        output.left.resize ((size_t) half);
        output.right.resize ((size_t) half);

        rig.process (output);
        rig.parameters.scHpfHz = secondHpfHz;
        rig.process (second);
        output.append (second);
        return output.left;
    };

    // The reference is split at the same point, so only the new corner can cause a difference. At
    // 200 Hz the tolerance is max (0.2, 0.1) = 0.2 Hz: a move of 0.1 Hz keeps the filter, a move
    // of 1 Hz replaces it.
    const auto reference = render (200.0f);
    EXPECT_EQ (render (200.1f), reference); // within max (0.1 %, 0.1 Hz)
    EXPECT_NE (render (201.0f), reference);
}

//==============================================================================
// Everything the gate does is per sample, so the host's block sizes must not matter.
class BlockSizes : public ::testing::TestWithParam<int>
{
};

TEST_P (BlockSizes, DoNotChangeTheOutput)
{
    const auto input = selvane::test::noiseBursts (2.0, 48000.0);
    const auto split = input.size() / 2;

    const auto render = [&] (auto nextBlockSize)
    {
        GateRig rig;
        useGate (rig, GetParam());
        rig.parameters.scHpfHz = 80.0f;
        rig.parameters.scLpfHz = 9000.0f;

        Stereo output = input;
        size_t start = 0;

        while (start < output.size())
        {
            // A setting change at the same sample in both renderings.
            if (start == split)
            {
                rig.parameters.thresholdDb = -30.0f;
                rig.parameters.rangeDb = 60.0f;
            }

            // No block may cross the split, or start would skip past it and the setting change
            // above would never happen. With the huge block size the signal is therefore processed
            // in exactly two calls.
            const auto limit = start < split ? split : output.size();
            const auto length = std::min ((size_t) nextBlockSize(), limit - start);
            float* channels[] = { output.left.data() + start, output.right.data() + start };
            // Set again before every block, as a host would, so repeating unchanged settings must
            // not disturb the output either.
            rig.gate.setParameters (rig.parameters);
            rig.gate.process (channels, 2, (int) length);
            start += length;
        }

        return output;
    };

    // The fixed seed repeats the same block sizes on each run with a given standard library.
    std::mt19937 generator (3);
    std::uniform_int_distribution<int> randomSize (1, 700);

    const auto whole = render ([] { return 1 << 30; });
    const auto pieces = render ([&] { return randomSize (generator); });

    EXPECT_EQ (whole.left, pieces.left);
    EXPECT_EQ (whole.right, pieces.right);
}

INSTANTIATE_TEST_SUITE_P (Modes, BlockSizes, ::testing::Values (0, 1));

//==============================================================================
// Extreme or non-finite samples never leave a non-finite state: output and meter stay finite,
// and once the burst has died away the gate works as if it never happened.
struct ExtremeCase
{
    float value;
    int expanderMode;
};

class ExtremeInput : public ::testing::TestWithParam<ExtremeCase>
{
};

TEST_P (ExtremeInput, LeavesTheGateUsable)
{
    const auto [value, expanderMode] = GetParam();
    constexpr double rate = 48000.0;
    const auto probe = selvane::test::noiseBursts (0.5, rate);

    // The mode is captured by an initialiser because C++17 lambdas can't capture a structured
    // binding directly.
    const auto render = [&, expanderMode = expanderMode] (float burstValue)
    {
        GateRig rig (rate);
        useGate (rig, expanderMode);
        rig.parameters.scHpfHz = 50.0f;
        rig.parameters.scLpfHz = 12000.0f;

        auto signal = selvane::test::steadyLevel (selvane::test::silenceDb, selvane::test::silenceDb, 2.0, rate);
        // The bursts overlap only in part and have opposite signs: samples 0 to 49 hit the left
        // channel alone, 50 to 99 both, and 100 to 149 the right alone. The rest of the 2 s is
        // left for the state to decay.
        std::fill (signal.left.begin(), signal.left.begin() + 100, burstValue);
        std::fill (signal.right.begin() + 50, signal.right.begin() + 150, -burstValue);
        const auto burstLength = signal.size();
        signal.append (probe);

        rig.process (signal);

        EXPECT_TRUE (std::isfinite (rig.gate.getGainReductionDb()));
        EXPECT_GE (rig.gate.getGainReductionDb(), 0.0f);
        // Drops the burst and its tail, so index 0 of each returned channel is the probe's first
        // sample.
        signal.left.erase (signal.left.begin(), signal.left.begin() + (long) burstLength);
        signal.right.erase (signal.right.begin(), signal.right.begin() + (long) burstLength);
        return signal;
    };

    // The whole run is finite, then the probe is processed as by an untouched gate.
    const auto afterBurst = render (value);
    // Writes zeros where the other rendering has its burst, which keeps length and timing equal.
    const auto clean = render (0.0f);
    ASSERT_TRUE (allFinite (afterBurst));

    for (size_t i = 0; i < clean.size(); ++i)
    {
        // A small tolerance replaces exact equality because decaying state may leave a tiny
        // remainder. ASSERT stops at the first bad sample instead of reporting thousands.
        ASSERT_NEAR (afterBurst.left[i], clean.left[i], 1.0e-6f) << "at sample " << i;
        ASSERT_NEAR (afterBurst.right[i], clean.right[i], 1.0e-6f) << "at sample " << i;
    }
}

// Crosses four values with both modes, giving eight cases. The largest float is finite itself, but
// squaring it in float overflows to infinity. This runs while tests are registered, before main,
// which is fine as nan and inf are compile-time constants.
std::vector<ExtremeCase> extremeCases()
{
    std::vector<ExtremeCase> cases;

    for (const auto value : { 1.0e6f, std::numeric_limits<float>::max(), nan, inf })
        for (const auto mode : { 0, 1 })
            cases.push_back ({ value, mode });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (Values, ExtremeInput, ::testing::ValuesIn (extremeCases()));

TEST (GateInput, NonFiniteSamplesComeOutAsZero)
{
    GateRig rig;
    useGate (rig, 1);
    auto signal = selvane::test::noiseBursts (0.1, rig.sampleRate);
    signal.left[100] = nan;
    signal.right[200] = -inf;
    rig.process (signal);

    EXPECT_EQ (signal.left[100], 0.0f);
    EXPECT_EQ (signal.right[200], 0.0f);
}

TEST (GateSettings, NonFiniteSettingsFallBackToTheDefaults)
{
    const auto input = selvane::test::noiseBursts (1.0, 48000.0);

    const auto render = [&] (const slvx4820::dsp::GateExpanderParameters& p)
    {
        GateRig rig;
        rig.parameters = p;
        Stereo output = input;
        rig.process (output);
        return output.left;
    };

    slvx4820::dsp::GateExpanderParameters defaults;
    // With bypass on, the two renderings could match without the settings playing any part.
    defaults.bypass = false;
    auto broken = defaults;
    broken.thresholdDb = nan;
    // Infinity takes the default range, not the 80 dB upper limit that a large finite value gets.
    broken.rangeDb = inf;
    broken.attackMs = -inf;
    broken.holdMs = nan;
    broken.releaseMs = nan;

    EXPECT_EQ (render (broken), render (defaults));
}

TEST (GateSettings, OutOfRangeSettingsAreClamped)
{
    const auto input = selvane::test::noiseBursts (1.0, 48000.0);

    const auto render = [&] (float threshold, float range, float attack, float hold, float release)
    {
        GateRig rig;
        rig.parameters.expanderMode = 0;
        rig.parameters.thresholdDb = threshold;
        rig.parameters.rangeDb = range;
        rig.parameters.attackMs = attack;
        rig.parameters.holdMs = hold;
        rig.parameters.releaseMs = release;
        Stereo output = input;
        rig.process (output);
        return output.left;
    };

    // The two comparisons cover both ends of every range: threshold -80 to 0 dB, range 0 to 80 dB,
    // attack 0.01 to 100 ms, hold 0 to 500 ms and release 5 to 1000 ms.
    EXPECT_EQ (render (10.0f, 200.0f, 0.0f, 900.0f, 1.0f), render (0.0f, 80.0f, 0.01f, 500.0f, 5.0f));
    EXPECT_EQ (render (-200.0f, -5.0f, 500.0f, -1.0f, 5000.0f), render (-80.0f, 0.0f, 100.0f, 0.0f, 1000.0f));
}

//==============================================================================
TEST (GateRealTime, ProcessAndSetParametersDoNotAllocate)
{
    GateRig rig (96000.0);
    useGate (rig);
    rig.parameters.scHpfHz = 100.0f;
    rig.parameters.scLpfHz = 8000.0f;

    auto signal = selvane::test::noiseBursts (0.5, rig.sampleRate);
    juce::AudioBuffer<float> buffer (2, 4096);

    // Counting starts only here, after the rig, signal and buffer have taken their memory.
    const selvane::test::ScopedAllocationCounter allocations;

    for (const auto mode : { 0, 1 })
    {
        rig.parameters.expanderMode = mode;
        // Moves the corner to 150 Hz and then 200 Hz, far beyond the tolerance for tiny moves, so
        // the count includes designing a new filter.
        rig.parameters.scHpfHz += 50.0f;
        rig.process (signal);
        rig.gate.setParameters (rig.parameters);
        rig.gate.process (buffer);
    }

    rig.gate.reset();

    EXPECT_EQ (allocations.count(), 0);
}

} // namespace
