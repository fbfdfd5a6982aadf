// Time behaviour measured on the signal: the envelope's attack and release time constants, the
// key detector's attack and release, and the glides of threshold and range.

#include "GateRig.h"

#include <gtest/gtest.h>

#include <cmath>

using selvane::test::amplitudeToDb;
using selvane::test::GateRig;
using selvane::test::Stereo;
using selvane::test::steadyLevel;

namespace
{

constexpr float thresholdDb = -30.0f;
constexpr float loudDb = -10.0f;  // opens the gate
constexpr float quietDb = -70.0f; // far below the close threshold, still measurable
constexpr float rangeDb = 80.0f;

void useGate (GateRig& rig, float attackMs, float releaseMs)
{
    rig.parameters.expanderMode = 0;
    rig.parameters.thresholdDb = thresholdDb;
    rig.parameters.rangeDb = rangeDb;
    rig.parameters.attackMs = attackMs;
    rig.parameters.holdMs = 0.0f;
    rig.parameters.releaseMs = releaseMs;
}

/** The opening amount (0 closed, 1 open) that a measured gain stands for. */
double opening (float gain)
{
    const auto floor = std::pow (10.0, -rangeDb / 20.0);
    return (gain - floor) / (1.0 - floor);
}

/** First sample at which the opening crosses the level (upwards or downwards). */
double firstCrossing (const std::vector<float>& gains, double level, bool rising)
{
    for (size_t i = 0; i < gains.size(); ++i)
        if (rising ? opening (gains[i]) >= level : opening (gains[i]) <= level)
            return (double) i;

    return -1.0;
}

/** The time constant of an exponential approach, from the gap between its 1/e and 1/e^2 marks;
    the gap does not depend on when the approach started. */
double timeConstantSamples (const std::vector<float>& gains, bool rising)
{
    const auto e1 = std::exp (-1.0), e2 = std::exp (-2.0);
    return rising ? firstCrossing (gains, 1.0 - e2, true) - firstCrossing (gains, 1.0 - e1, true)
                  : firstCrossing (gains, e2, false) - firstCrossing (gains, e1, false);
}

struct EnvelopeCase
{
    double sampleRate;
    float timeMs;
};

void PrintTo (const EnvelopeCase& c, std::ostream* os)
{
    *os << c.timeMs << " ms at " << c.sampleRate << " Hz";
}

class GateAttack : public ::testing::TestWithParam<EnvelopeCase>
{
};

class GateRelease : public ::testing::TestWithParam<EnvelopeCase>
{
};

} // namespace

// Opening: from closed on a quiet level, a loud level opens the envelope with the attack time.
TEST_P (GateAttack, OpensWithTheAttackTimeConstant)
{
    const auto& c = GetParam();
    GateRig rig (c.sampleRate);
    useGate (rig, c.timeMs, 100.0f);
    rig.run (steadyLevel (quietDb, quietDb, 0.1, c.sampleRate));
    const auto gains = rig.gains (steadyLevel (loudDb, loudDb, 0.01 + 0.006 * c.timeMs, c.sampleRate));

    const auto expected = 0.001 * c.timeMs * c.sampleRate;
    EXPECT_NEAR (timeConstantSamples (gains, true), expected, 0.02 * expected + 1.0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndTimes, GateAttack,
                          ::testing::Values (EnvelopeCase { 48000.0, 2.0f }, EnvelopeCase { 48000.0, 10.0f },
                                             EnvelopeCase { 44100.0, 100.0f }, EnvelopeCase { 96000.0, 0.5f }));

// Closing (no hold): once the level has fallen below the close threshold, the envelope decays
// with the release time.
TEST_P (GateRelease, ClosesWithTheReleaseTimeConstant)
{
    const auto& c = GetParam();
    GateRig rig (c.sampleRate);
    useGate (rig, 1.0f, c.timeMs);
    rig.run (steadyLevel (loudDb, loudDb, 0.1, c.sampleRate));
    const auto gains = rig.gains (steadyLevel (quietDb, quietDb, 0.1 + 0.003 * c.timeMs, c.sampleRate));

    const auto expected = 0.001 * c.timeMs * c.sampleRate;
    EXPECT_NEAR (timeConstantSamples (gains, false), expected, 0.02 * expected + 1.0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndTimes, GateRelease,
                          ::testing::Values (EnvelopeCase { 48000.0, 5.0f }, EnvelopeCase { 48000.0, 150.0f },
                                             EnvelopeCase { 44100.0, 40.0f }, EnvelopeCase { 96000.0, 1000.0f }));

//==============================================================================
namespace
{

/** Samples from a drop of the level to the first sample of the release, with the gate's
    threshold at thresholdAt. */
double closingDelay (double sampleRate, float thresholdAt)
{
    GateRig rig (sampleRate);
    useGate (rig, 1.0f, 50.0f);
    rig.parameters.thresholdDb = thresholdAt;
    rig.run (steadyLevel (-6.0f, -6.0f, 0.1, sampleRate));
    const auto gains = rig.gains (steadyLevel (-100.0f, -100.0f, 0.3, sampleRate));
    return firstCrossing (gains, 0.999, false);
}

} // namespace

// The key detector falls with a 15 ms time constant: the close threshold is reached later by
// 15 ms x ln(level ratio) when it lies lower. Measured between two thresholds 30 dB apart, so
// the envelope's own timing cancels out.
TEST (GateDetector, ReleasesWithFifteenMilliseconds)
{
    for (const auto rate : { 48000.0, 44100.0, 96000.0 })
    {
        const auto measured = closingDelay (rate, -50.0f) - closingDelay (rate, -20.0f);
        const auto expected = 0.015 * rate * std::log (std::pow (10.0, 30.0 / 20.0));
        EXPECT_NEAR (measured, expected, 0.01 * expected) << rate << " Hz";
    }
}

// The key detector rises with a 0.05 ms time constant: a level 0.2 dB above the threshold takes
// 0.05 ms x -ln(1 - 10^(-0.2/20)) to be seen. Measured at a high rate where that is many samples.
TEST (GateDetector, AttacksWithFiftyMicroseconds)
{
    constexpr double rate = 384000.0;
    GateRig rig (rate);
    useGate (rig, 0.01f, 50.0f);
    rig.run (steadyLevel (-120.0f, -120.0f, 0.05, rate));
    const auto gains = rig.gains (steadyLevel (thresholdDb + 0.2f, thresholdDb + 0.2f, 0.002, rate));

    const auto expected = 0.00005 * rate * -std::log (1.0 - std::pow (10.0, -0.2 / 20.0));
    EXPECT_NEAR (firstCrossing (gains, 0.01, true), expected, 0.03 * expected + 1.0);
}

//==============================================================================
namespace
{

struct GlideCase
{
    const char* name;
    double sampleRate;
    int expanderMode;
    float levelDb;            // steady input level
    float fromDb, toDb;       // the setting before and after the change
    bool changesRange;        // otherwise the threshold changes
    double (*gainDb) (float level, float setting); // settled gain for a setting
};

void PrintTo (const GlideCase& c, std::ostream* os)
{
    *os << c.name << " at " << c.sampleRate << " Hz";
}

class GateGlide : public ::testing::TestWithParam<GlideCase>
{
};

} // namespace

// Threshold and range glide linearly over 20 ms: the gain follows the static curve of the
// setting that is interpolated sample by sample and lands on the new one at sample 20 ms.
TEST_P (GateGlide, MovesLinearlyOverTwentyMilliseconds)
{
    const auto& c = GetParam();
    GateRig rig (c.sampleRate);
    rig.parameters.expanderMode = c.expanderMode;
    rig.parameters.thresholdDb = c.changesRange ? -30.0f : c.fromDb;
    rig.parameters.rangeDb = c.changesRange ? c.fromDb : 80.0f;
    rig.parameters.attackMs = 0.01f;
    rig.parameters.holdMs = 0.0f;
    rig.parameters.releaseMs = 5.0f;
    rig.run (steadyLevel (c.levelDb, c.levelDb, 0.2, c.sampleRate));

    (c.changesRange ? rig.parameters.rangeDb : rig.parameters.thresholdDb) = c.toDb;
    const auto length = std::lround (0.02 * c.sampleRate);
    const auto gains = rig.gains (steadyLevel (c.levelDb, c.levelDb, 0.04, c.sampleRate));

    for (long j = 0; j < 2 * length; ++j)
    {
        const auto setting = c.fromDb + (c.toDb - c.fromDb) * (float) std::min (1.0, (double) (j + 1) / (double) length);
        ASSERT_NEAR (amplitudeToDb (gains[(size_t) j]), c.gainDb (c.levelDb, setting), 0.02) << "sample " << j << " of " << length;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Settings, GateGlide,
    ::testing::Values (
        GlideCase { "gate range", 48000.0, 0, -70.0f, 20.0f, 60.0f, true, [] (float, float range) { return (double) -range; } },
        GlideCase { "gate range", 96000.0, 0, -70.0f, 70.0f, 10.0f, true, [] (float, float range) { return (double) -range; } },
        GlideCase { "expander range", 44100.0, 1, -60.0f, 60.0f, 12.0f, true, [] (float, float range) { return (double) -range; } },
        GlideCase { "expander threshold", 48000.0, 1, -50.0f, -30.0f, -40.0f, false,
                    [] (float level, float threshold) { return 3.0 * (double) (level - threshold); } },
        GlideCase { "expander threshold", 44100.0, 1, -50.0f, -26.0f, -44.0f, false,
                    [] (float level, float threshold) { return 3.0 * (double) (level - threshold); } }));
