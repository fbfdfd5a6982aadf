/*
 * Checks the gate from outside: each test sets a rig's parameters, feeds it signals and compares
 * the resulting gains or samples with worked values. useGate and useExpander supply base settings
 * around a threshold of -40 dB, and a test may then override single fields before it runs the rig.
 * The gate keeps its state from one run to the next, so the order of runs matters: earlier
 * passages bring it into an open, closed or settled state, and the last one is measured. Where
 * only the steady gain counts, settledGain reads it from the end of that run.
 */
#include "GateRig.h"

#include <gtest/gtest.h>

#include <string>

using selvane::test::GateRig;
using selvane::test::Stereo;
using selvane::test::silenceDb;
using selvane::test::steadyLevel;

namespace
{

constexpr float thresholdDb = -40.0f;

// Writes all six fields, including the mode, so a field a test wants different has to be set after
// this call. Attack, hold and release are short against the test signals, which leaves the gain
// time to settle.
void useGate (GateRig& rig, float rangeDb = 40.0f, float holdMs = 10.0f)
{
    rig.parameters.expanderMode = 0;
    rig.parameters.thresholdDb = thresholdDb;
    rig.parameters.rangeDb = rangeDb;
    rig.parameters.attackMs = 1.0f;
    rig.parameters.holdMs = holdMs;
    rig.parameters.releaseMs = 20.0f;
}

void useExpander (GateRig& rig, float rangeDb = 24.0f)
{
    // useGate selects mode 0, so the mode must be changed after it; the other way round the rig
    // would run as a gate.
    useGate (rig, rangeDb);
    rig.parameters.expanderMode = 1;
}

/** Mean gain over the last 10 ms of a run. */
float settledGain (const std::vector<float>& gains, double sampleRate)
{
    // 480 samples at 48 kHz. The run must be at least this long, or the unsigned subtraction for
    // the loop's start wraps round.
    const auto count = (size_t) (0.01 * sampleRate);
    double sum = 0.0;

    for (auto i = gains.size() - count; i < gains.size(); ++i)
        sum += gains[i];

    return (float) (sum / (double) count);
}

//==============================================================================
// The hold keeps an open gate open for exactly its length in samples once the level has fallen
// below the close threshold: measured as the delay it adds to the start of the release.
struct HoldCase
{
    double sampleRate;
    float holdMs;
};

class GateHold : public ::testing::TestWithParam<HoldCase>
{
};

// Runs the same fall in level twice, with the hold under test and with none, and subtracts the two
// release starts. Whatever else delays the release, such as the level detector's own decay, is in
// both runs and cancels out, so the difference can be compared exactly.
TEST_P (GateHold, DelaysTheReleaseByTheHoldTimeInSamples)
{
    const auto [sampleRate, holdMs] = GetParam();

    const auto releaseStart = [rate = sampleRate] (float hold)
    {
        GateRig rig (rate);
        useGate (rig, 40.0f, hold);
        rig.run (steadyLevel (-20.0f, -20.0f, 0.2, rate));
        // -60 dB lies 16 dB below the close threshold of -44 dB, so the gate is bound to release.
        // One second outlasts the longest hold in the table, 500 ms.
        const auto gains = rig.gains (steadyLevel (-60.0f, -60.0f, 1.0, rate));

        // The first gain clearly below 1 marks the start of the release; the margin of 1e-6
        // ignores rounding. If the gate never released, the index would be the length of the run.
        const auto first = std::find_if (gains.begin(), gains.end(), [] (float g) { return g < 1.0f - 1.0e-6f; });
        return std::distance (gains.begin(), first);
    };

    const auto expectedSamples = std::lroundf ((float) sampleRate * 0.001f * holdMs);
    EXPECT_EQ (releaseStart (holdMs) - releaseStart (0.0f), expectedSamples);
}

// Holds that are not whole samples check the rounding: 10.3 ms at 44.1 kHz is 454.23 samples and
// must give 454, and 0.1 ms at 8 kHz is 0.8 and must give 1.
INSTANTIATE_TEST_SUITE_P (RatesAndHolds, GateHold,
                          ::testing::Values (HoldCase { 48000.0, 50.0f }, HoldCase { 48000.0, 1.0f },
                                             HoldCase { 44100.0, 10.3f }, HoldCase { 96000.0, 500.0f },
                                             HoldCase { 8000.0, 0.1f }));

//==============================================================================
// Hysteresis: the gate opens above the threshold and closes only below threshold - 4 dB.
struct HysteresisCase
{
    const char* name;
    std::vector<std::pair<float, double>> segments; // level relative to the threshold, seconds
    bool openAtEnd;
};

class GateHysteresis : public ::testing::TestWithParam<HysteresisCase>
{
};

TEST_P (GateHysteresis, OpensAboveThresholdAndClosesFourDecibelsBelow)
{
    const auto& c = GetParam();
    GateRig rig;
    useGate (rig);

    std::vector<float> gains;

    // All segments run through the same rig, so each starts from the state the one before left.
    // Only the last segment's gains are kept, as the result is judged there.
    for (const auto& [relativeDb, seconds] : c.segments)
        gains = rig.gains (steadyLevel (thresholdDb + relativeDb, thresholdDb + relativeDb, seconds, rig.sampleRate));

    const auto gain = settledGain (gains, rig.sampleRate);

    if (c.openAtEnd)
    {
        EXPECT_NEAR (gain, 1.0f, 1.0e-5f);
        EXPECT_NEAR (rig.gate.getGainReductionDb(), 0.0f, 1.0e-3f);
    }
    else
    {
        // A closed gate rests at the default range of 40 dB, and the meter shows the same amount
        // as a positive number.
        EXPECT_NEAR (selvane::test::amplitudeToDb (gain), -40.0f, 0.01f);
        EXPECT_NEAR (rig.gate.getGainReductionDb(), 40.0f, 0.01f);
    }
}

// The pairs end on the same level but come from different states: at -2 dB (-42 dB absolute,
// between the close and open thresholds) an open gate stays open and a closed one stays closed.
// The last two cases spend 0.1 s at -30 dB, longer than the 10 ms hold, so the gate is already
// releasing when the final level arrives.
INSTANTIATE_TEST_SUITE_P (
    Table, GateHysteresis,
    ::testing::Values (HysteresisCase { "OpenStaysOpenTwoBelow", { { 20.0f, 0.2 }, { -2.0f, 1.0 } }, true },
                       HysteresisCase { "OpenClosesSixBelow", { { 20.0f, 0.2 }, { -6.0f, 1.0 } }, false },
                       HysteresisCase { "ClosedStaysClosedTwoBelow", { { -20.0f, 0.2 }, { -2.0f, 1.0 } }, false },
                       HysteresisCase { "ClosedOpensTwoAbove", { { -20.0f, 0.2 }, { 2.0f, 1.0 } }, true },
                       HysteresisCase { "ReleasingDoesNotReopenTwoBelow", { { 20.0f, 0.2 }, { -30.0f, 0.1 }, { -2.0f, 1.0 } }, false },
                       HysteresisCase { "ReleasingReopensTwoAbove", { { 20.0f, 0.2 }, { -30.0f, 0.1 }, { 2.0f, 1.0 } }, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// Expander: a 1:4 downward expander with a 6 dB knee, limited to the range; the steady gain on
// a steady level approached from silence is the static curve, whatever the attack time.
struct CurveCase
{
    float levelAboveThresholdDb;
    float rangeDb;
    float expectedGainDb;
    float attackMs = 1.0f;
};

class ExpanderCurve : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P (ExpanderCurve, SteadyGainFromSilenceFollowsTheStaticCurve)
{
    const auto& c = GetParam();
    GateRig rig;
    useExpander (rig, c.rangeDb);
    rig.parameters.attackMs = c.attackMs;
    // Starting from silence keeps the hold from being armed by an earlier loud passage, which
    // would otherwise pin the gain at 0 dB for levels just below the threshold.
    rig.run (steadyLevel (silenceDb, silenceDb, 0.1, rig.sampleRate));

    const auto levelDb = thresholdDb + c.levelAboveThresholdDb;
    const auto gains = rig.gains (steadyLevel (levelDb, levelDb, 2.0, rig.sampleRate));

    EXPECT_NEAR (selvane::test::amplitudeToDb (settledGain (gains, rig.sampleRate)), c.expectedGainDb, 0.02f);
    EXPECT_NEAR (rig.gate.getGainReductionDb(), -c.expectedGainDb, 0.02f);
}

// Below the knee each dB under the threshold costs 3 dB: -6 dB gives -18 dB, while -10 dB would
// give -30 dB and stops at the 24 dB range. Inside the knee the curve is quadratic: at the
// threshold 3 * (0 - 3)^2 / (2 * 6) = 2.25 dB. The last two cases repeat earlier points with
// slower attacks and must reach the same gain.
INSTANTIATE_TEST_SUITE_P (Points, ExpanderCurve,
                          ::testing::Values (CurveCase { 10.0f, 24.0f, 0.0f },
                                             CurveCase { 3.0f, 24.0f, 0.0f },
                                             CurveCase { 0.0f, 24.0f, -2.25f },
                                             CurveCase { -3.0f, 24.0f, -9.0f },
                                             CurveCase { -6.0f, 24.0f, -18.0f },
                                             CurveCase { -10.0f, 24.0f, -24.0f },
                                             CurveCase { -20.0f, 80.0f, -60.0f },
                                             CurveCase { -10.0f, 0.0f, 0.0f },
                                             CurveCase { -3.0f, 24.0f, -9.0f, 100.0f },
                                             CurveCase { -20.0f, 80.0f, -60.0f, 30.0f }));

// The counterpart of ExpanderCurve: 3 dB below the threshold gives -9 dB when approached from
// silence, but 0 dB here, after a passage 20 dB above it.
TEST (ExpanderHold, KeepsTheGainWhileTheLevelStaysNearTheThreshold)
{
    // Within 4 dB below the threshold the hold is re-armed on every sample, so an expander
    // opened by a loud passage stays open; further down it releases to the curve.
    for (const auto& [levelAboveThresholdDb, expectedGainDb] : { std::pair { -3.0f, 0.0f }, std::pair { -6.0f, -18.0f } })
    {
        GateRig rig;
        useExpander (rig, 24.0f);
        rig.run (steadyLevel (thresholdDb + 20.0f, thresholdDb + 20.0f, 0.1, rig.sampleRate));

        const auto levelDb = thresholdDb + levelAboveThresholdDb;
        const auto gains = rig.gains (steadyLevel (levelDb, levelDb, 1.0, rig.sampleRate));
        EXPECT_NEAR (selvane::test::amplitudeToDb (settledGain (gains, rig.sampleRate)), expectedGainDb, 0.02f);
    }
}

//==============================================================================
// The range is the floor of the gain in both characters.
struct RangeCase
{
    bool expander;
    float rangeDb;
};

class RangeFloor : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P (RangeFloor, LimitsTheAttenuation)
{
    const auto [expander, rangeDb] = GetParam();
    GateRig rig;
    expander ? useExpander (rig, rangeDb) : useGate (rig, rangeDb);

    // At 40 dB below the threshold the 1:4 curve alone would ask for 120 dB of attenuation, more
    // than the largest range in the table, so the range decides the result in both modes.
    const auto levelDb = thresholdDb - 40.0f;
    const auto gains = rig.gains (steadyLevel (levelDb, levelDb, 1.0, rig.sampleRate));

    EXPECT_NEAR (selvane::test::amplitudeToDb (settledGain (gains, rig.sampleRate)), -rangeDb, 0.01f);
    EXPECT_NEAR (rig.gate.getGainReductionDb(), rangeDb, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Ranges, RangeFloor,
                          ::testing::Values (RangeCase { false, 6.0f }, RangeCase { false, 24.0f },
                                             RangeCase { false, 80.0f }, RangeCase { true, 6.0f },
                                             RangeCase { true, 24.0f }, RangeCase { true, 80.0f }));

class ZeroRange : public ::testing::TestWithParam<int>
{
};

// The comparison is exact, so a range of 0 dB has to leave a gain of exactly 1; even a rounding
// error in one sample fails the test.
TEST_P (ZeroRange, PassesTheSignalUnchanged)
{
    GateRig rig;
    useGate (rig, 0.0f);
    rig.parameters.expanderMode = GetParam();

    const auto input = selvane::test::noiseBursts (1.0, rig.sampleRate);
    auto output = input;
    rig.process (output);

    EXPECT_EQ (output.left, input.left);
    EXPECT_EQ (output.right, input.right);
    EXPECT_EQ (rig.gate.getGainReductionDb(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Modes, ZeroRange, ::testing::Values (0, 1));

//==============================================================================
// One detector for both channels: a signal in either channel opens both.
struct LinkCase
{
    int expanderMode;
    bool loudLeft;
};

class StereoLink : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P (StereoLink, SignalInOneChannelOpensBoth)
{
    const auto [expanderMode, loudLeft] = GetParam();
    const auto loudDb = thresholdDb + 20.0f;
    const auto quietDb = thresholdDb - 30.0f;

    // Returns the gain of the quiet channel while the other one carries otherDb. The last sample
    // is divided by the quiet input's amplitude, so the level itself drops out.
    const auto quietGain = [&, loudLeft = loudLeft, expanderMode = expanderMode] (float otherDb)
    {
        GateRig rig;
        useGate (rig);
        rig.parameters.expanderMode = expanderMode;
        auto signal = loudLeft ? steadyLevel (otherDb, quietDb, 0.5, rig.sampleRate)
                               : steadyLevel (quietDb, otherDb, 0.5, rig.sampleRate);
        rig.process (signal);
        return (loudLeft ? signal.right.back() : signal.left.back()) / selvane::test::dbToAmplitude (quietDb);
    };

    EXPECT_NEAR (quietGain (loudDb), 1.0f, 1.0e-6f);
    // With silence beside it, the quiet channel is 30 dB below the threshold. Both modes then end
    // at the 40 dB range, the expander because its curve would ask for 90 dB, and 40 dB is a gain
    // of 0.01.
    EXPECT_NEAR (quietGain (silenceDb), 0.01f, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (ModesAndSides, StereoLink,
                          ::testing::Values (LinkCase { 0, true }, LinkCase { 0, false }, LinkCase { 1, true },
                                             LinkCase { 1, false }));

// The left channel shows that the gate really is closed: its gain should be near 0.01, below the
// limit of 0.02. Without that check, a gate that did nothing would pass too.
TEST (GateChannels, ChannelsBeyondThePreparedCountPassUntouched)
{
    GateRig rig (48000.0, 1);
    useGate (rig);

    auto signal = steadyLevel (thresholdDb - 30.0f, thresholdDb - 30.0f, 0.5, rig.sampleRate);
    const auto input = signal;
    rig.process (signal);

    EXPECT_EQ (signal.right, input.right);
    EXPECT_LT (signal.left.back(), 0.02f * input.left.back());
}

//==============================================================================
// Bypass fades the effect out over 10 ms; the first settings after prepare or reset apply at once.
TEST (GateBypass, SwitchingOnFadesLinearlyOverTenMilliseconds)
{
    GateRig rig;
    useGate (rig, 24.0f);
    const auto levelDb = thresholdDb - 30.0f;
    // Lets the gate close fully first, so that the fade starts from the known floor of -24 dB.
    rig.run (steadyLevel (levelDb, levelDb, 0.5, rig.sampleRate));

    rig.parameters.bypass = true;
    const auto gains = rig.gains (steadyLevel (levelDb, levelDb, 0.1, rig.sampleRate));
    const auto floorGain = std::pow (10.0f, -24.0f / 20.0f);
    const auto fadeLength = 480; // 10 ms at 48 kHz

    // Sample 239 is the 240th of 480 steps, hence halfway: with a floor of about 0.063 the gain is
    // about 0.532. The next two checks pin the end of the fade to the exact sample, as 1 is
    // reached at index 479 and not before.
    EXPECT_NEAR (gains[fadeLength / 2 - 1], 0.5f * (1.0f + floorGain), 1.0e-4f);
    EXPECT_LT (gains[fadeLength - 2], 1.0f);
    EXPECT_EQ (gains[fadeLength - 1], 1.0f);
    EXPECT_TRUE (std::is_sorted (gains.begin(), gains.begin() + fadeLength));
    EXPECT_EQ (rig.gate.getGainReductionDb(), 0.0f);
}

TEST (GateBypass, FirstSettingsAfterPrepareAndResetApplyAtOnce)
{
    GateRig rig;
    useGate (rig, 24.0f);
    rig.parameters.bypass = true;

    const auto levelDb = thresholdDb - 30.0f;
    const auto input = steadyLevel (levelDb, levelDb, 0.1, rig.sampleRate);
    auto output = input;
    rig.process (output);
    // The level is 30 dB below the threshold, so a fade into bypass would show as attenuated
    // samples at the start; equality from the first sample rules it out.
    EXPECT_EQ (output.left, input.left);

    // Engaged after a reset with a threshold and range far from the last ones: the new range
    // from the first sample and the new threshold's curve point once the attack has settled,
    // without any fade or glide.
    rig.gate.reset();
    rig.parameters.bypass = false;
    rig.parameters.expanderMode = 1;
    rig.parameters.thresholdDb = -20.0f;
    rig.parameters.rangeDb = 60.0f;
    // The level is 10 dB below the new threshold, so the curve gives -30 dB. The old settings
    // would show: with the threshold at -40 dB the level would lie above it and pass at 0 dB, and
    // the old range would start the run at -24 dB. Index 480 is 10 ms in, ten times the 1 ms
    // attack.
    const auto gains = rig.gains (steadyLevel (-30.0f, -30.0f, 0.1, rig.sampleRate));
    EXPECT_NEAR (selvane::test::amplitudeToDb (gains.front()), -60.0f, 0.1f);
    EXPECT_NEAR (selvane::test::amplitudeToDb (gains[480]), -30.0f, 0.1f);
}

} // namespace
