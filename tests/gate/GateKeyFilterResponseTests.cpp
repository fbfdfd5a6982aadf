// The sidechain filters' response around their corners, measured through the detector, and each
// channel's key through its own filter.
//
// How the key level is read from the output: in the expander's 1:4 region (3 dB or more below the
// threshold, above the range floor) the gain it aims at is (level / threshold)^3, and its
// envelope follows that aim by a rule that commutes with scaling (it only compares and mixes
// the two). The key detector scales with its input likewise. So in a steady state, a key weaker
// by a factor h gives a mean gain lower by exactly h^3, and the key filter's magnitude at a
// frequency is a third of the drop in mean gain (in dB) that switching the filter on causes.
// The mean gain is read on the other channel, which carries a tiny steady pilot level: the gate
// scales both channels alike.

#include "GateRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

using selvane::test::GateRig;
using selvane::test::Stereo;

namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr float thresholdDb = -20.0f;
constexpr float keyLevelDb = -24.0f;  // unfiltered: 4 dB below the threshold, inside the 1:4 region
constexpr float pilotLevel = 1.0e-5f; // -100 dBFS: far below any key level that matters
constexpr double settleSeconds = 0.4;
constexpr double measureSeconds = 0.2;

enum class Side
{
    left,
    right
};

/** Power response of the second-order Butterworth high- or low-pass at f for a corner at fc,
    after the bilinear transform that keeps the corner in place: the analog prototype
    |H(jW)|^2 = W^4 / (1 + W^4) (high-pass) or 1 / (1 + W^4) (low-pass), W = tan(pi f / fs) /
    tan(pi fc / fs). */
double butterworthDb (bool highPass, double frequencyHz, double cornerHz, double sampleRate)
{
    const auto w = std::tan (pi * frequencyHz / sampleRate) / std::tan (pi * cornerHz / sampleRate);
    const auto w4 = w * w * w * w;
    return 10.0 * std::log10 (highPass ? w4 / (1.0 + w4) : 1.0 / (1.0 + w4));
}

std::vector<float> sine (float levelDb, double frequencyHz, double sampleRate, size_t length)
{
    std::vector<float> x (length);

    for (size_t i = 0; i < length; ++i)
        x[i] = selvane::test::dbToAmplitude (levelDb) * (float) std::sin (2.0 * pi * frequencyHz * (double) i / sampleRate);

    return x;
}

/** A key sine in one channel and something else in the other, with the stretch over which the
    gain is measured: whole half periods of the key, over which the rectified key repeats. */
struct KeyedSignal
{
    Stereo signal;
    size_t measureFrom;

    KeyedSignal (Side side, double frequencyHz, double sampleRate)
    {
        const auto halfPeriods = std::ceil (measureSeconds * 2.0 * frequencyHz);
        const auto measured = (size_t) std::lround (halfPeriods * sampleRate / (2.0 * frequencyHz));
        measureFrom = (size_t) std::lround (settleSeconds * sampleRate);

        const auto key = sine (keyLevelDb, frequencyHz, sampleRate, measureFrom + measured);
        const std::vector<float> pilot (key.size(), pilotLevel);
        signal = side == Side::left ? Stereo { key, pilot } : Stereo { pilot, key };
    }
};

void useExpander (GateRig& rig, float hpfHz, float lpfHz)
{
    rig.parameters.expanderMode = 1;
    rig.parameters.thresholdDb = thresholdDb;
    rig.parameters.rangeDb = 80.0f; // the 1:4 region reaches 26.7 dB below the threshold
    rig.parameters.attackMs = 20.0f;
    rig.parameters.holdMs = 0.0f;
    rig.parameters.releaseMs = 100.0f;
    rig.parameters.scHpfHz = hpfHz;
    rig.parameters.scLpfHz = lpfHz;
}

Stereo render (Stereo signal, double sampleRate, float hpfHz, float lpfHz)
{
    GateRig rig (sampleRate);
    useExpander (rig, hpfHz, lpfHz);
    rig.process (signal);
    return signal;
}

/** Mean gain over the measured stretch, read on the pilot channel. */
double meanGainOnPilot (const Stereo& output, Side keySide, size_t from)
{
    const auto& pilot = keySide == Side::left ? output.right : output.left;
    double sum = 0.0;

    for (auto i = from; i < pilot.size(); ++i)
        sum += (double) pilot[i] / (double) pilotLevel;

    return sum / (double) (pilot.size() - from);
}

/** The key filters' magnitude in dB at a frequency, as the expander sees it. */
double measuredKeyDb (Side side, double frequencyHz, double sampleRate, float hpfHz, float lpfHz)
{
    const KeyedSignal input (side, frequencyHz, sampleRate);
    const auto filtered = meanGainOnPilot (render (input.signal, sampleRate, hpfHz, lpfHz), side, input.measureFrom);
    const auto open = meanGainOnPilot (render (input.signal, sampleRate, 0.0f, 0.0f), side, input.measureFrom);
    return 20.0 * std::log10 (filtered / open) / 3.0;
}

//==============================================================================
struct ShapeCase
{
    const char* name;
    double sampleRate;
    bool highPass;
    float settingHz;  // what the gate is given
    double cornerHz;  // where the filter must put its corner
    double ratios[5]; // test frequencies relative to the corner
};

void PrintTo (const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class GateKeyFilterShape : public ::testing::TestWithParam<ShapeCase>
{
};

} // namespace

// Around the corner, in the left and in the right channel: -3 dB at the corner and the
// Butterworth slope either side. The measurement agrees with the response to about 0.001 dB; a
// corner 1 % off moves the corner's level by 0.09 dB.
TEST_P (GateKeyFilterShape, FollowsTheButterworthResponseAroundTheCorner)
{
    const auto& c = GetParam();

    for (const auto side : { Side::left, Side::right })
    {
        for (const auto ratio : c.ratios)
        {
            const auto hz = ratio * c.cornerHz;
            const auto expected = butterworthDb (c.highPass, hz, c.cornerHz, c.sampleRate);
            const auto measured = measuredKeyDb (side, hz, c.sampleRate, c.highPass ? c.settingHz : 0.0f,
                                                 c.highPass ? 0.0f : c.settingHz);

            EXPECT_NEAR (measured, expected, 0.01)
                << (side == Side::left ? "left" : "right") << " key at " << hz << " Hz (" << ratio << " x corner)";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, GateKeyFilterShape,
    ::testing::Values (ShapeCase { "HighPass100At44k1", 44100.0, true, 100.0f, 100.0, { 0.53, 0.79, 1.0, 1.27, 1.87 } },
                       ShapeCase { "HighPass1000At48k", 48000.0, true, 1000.0f, 1000.0, { 0.53, 0.79, 1.0, 1.27, 1.87 } },
                       ShapeCase { "HighPass5IsDesignedAt20", 48000.0, true, 5.0f, 20.0, { 0.53, 0.79, 1.0, 1.27, 1.87 } },
                       ShapeCase { "LowPass1000At48k", 48000.0, false, 1000.0f, 1000.0, { 0.53, 0.79, 1.0, 1.27, 1.87 } },
                       ShapeCase { "LowPass12000At96k", 96000.0, false, 12000.0f, 12000.0, { 0.53, 0.79, 1.0, 1.27, 1.87 } },
                       ShapeCase { "LowPass20000At8kIsDesignedAt3920", 8000.0, false, 20000.0f, 3920.0,
                                   { 0.31, 0.53, 0.79, 0.91, 1.0 } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{

struct ChannelCase
{
    const char* name;
    float hpfHz, lpfHz;
    double keyHz;        // in the filters' pass band or on a corner
    double otherHz;      // a loud tone the filters take out of the key
};

void PrintTo (const ChannelCase& c, std::ostream* os)
{
    *os << c.name;
}

class GateKeyChannels : public ::testing::TestWithParam<ChannelCase>
{
};

} // namespace

// Each channel's key runs through its own filters: the same signal keys the same in the left as
// in the right (the outputs mirror each other bit for bit), and a loud tone in the other channel
// that the filters reject leaves the key alone, as it could not if the channels shared a
// filter's memory.
TEST_P (GateKeyChannels, EachChannelIsKeyedThroughItsOwnFilters)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;

    const KeyedSignal inLeft (Side::left, c.keyHz, rate), inRight (Side::right, c.keyHz, rate);
    const auto left = render (inLeft.signal, rate, c.hpfHz, c.lpfHz);
    const auto right = render (inRight.signal, rate, c.hpfHz, c.lpfHz);
    EXPECT_EQ (left.left, right.right);
    EXPECT_EQ (left.right, right.left);

    for (const auto side : { Side::left, Side::right })
    {
        auto withTone = side == Side::left ? inLeft.signal : inRight.signal;
        auto& other = side == Side::left ? withTone.right : withTone.left;
        other = sine (-6.0f, c.otherHz, rate, other.size());

        const auto& alone = side == Side::left ? left.left : right.right;
        const auto output = render (withTone, rate, c.hpfHz, c.lpfHz);
        const auto& keyed = side == Side::left ? output.left : output.right;
        const auto& input = side == Side::left ? inLeft.signal.left : inRight.signal.right;

        // The rejected tone's own key lies 20 dB or more under the key sine's: no gain may move
        // by more than 0.003 dB.
        for (auto i = inLeft.measureFrom; i < keyed.size(); ++i)
            if (std::abs (input[i]) > 0.1f * selvane::test::dbToAmplitude (keyLevelDb))
                ASSERT_NEAR (keyed[i] / alone[i], 1.0f, 3.0e-4f)
                    << (side == Side::left ? "left" : "right") << " key, sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, GateKeyChannels,
                          ::testing::Values (ChannelCase { "HighPassAtItsCorner", 1000.0f, 0.0f, 1000.0, 40.0 },
                                             ChannelCase { "LowPassAtItsCorner", 0.0f, 1000.0f, 1000.0, 15000.0 },
                                             ChannelCase { "BandBetweenBoth", 300.0f, 3000.0f, 950.0, 30.0 },
                                             ChannelCase { "BandBetweenBothToneAbove", 300.0f, 3000.0f, 950.0, 18000.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });
