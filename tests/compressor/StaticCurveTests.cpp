/*
 * Checks steady-state gain reduction in two ways. The first feeds a constant level through a whole
 * Rack and compares its meters with a reduction worked out here from threshold, ratio and key
 * level. The second calls Rack::tubeGainReductionDb directly, with no audio, to pin its numbers,
 * limits and fallbacks. The TUBE expectations of the first test come from that same function, so
 * the second is what fixes the curve's shape, while the first checks the level that reaches it.
 */
#include "RackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace rack_test;

namespace
{

// Soft-knee overshoot: zero below the knee, the full overshoot above it, and a parabola between
// that meets both ends without a step. At +widthDb / 2 the parabola gives widthDb / 2, the same as
// the straight part. With width 8 and overshoot 0 it gives 4 * 4 / 16 = 1 dB.
double kneeDb (double overshootDb, double widthDb)
{
    if (overshootDb <= -widthDb / 2)
        return 0.0;

    if (overshootDb >= widthDb / 2)
        return overshootDb;

    return (overshootDb + widthDb / 2) * (overshootDb + widthDb / 2) / (2 * widthDb);
}

/** FET knee widths at the ratios the cases use. */
double fetKneeWidthDb (float ratio)
{
    // The ratios are compared exactly and anything unlisted falls through to 1.5, so a FET case
    // with a new ratio needs its own branch here first.
    if (ratio <= 1.0f)
        return 4.0;
    if (ratio == 4.0f)
        return 3.2;
    if (ratio == 6.0f)
        return 2.9;
    if (ratio == 8.0f)
        return 2.6;
    if (ratio == 12.0f)
        return 2.1;
    return 1.5; // 20 and above
}

/** The static gain reduction for a steady key of keyDb (dBFS), from each character's curve and
    detector trim (FET reads 1.6 dB low, TUBE 2.4 dB high). */
double expectedReductionDb (Mode mode, float thresholdDb, float ratio, double keyDb)
{
    // The trim is added to the key before the curve sees it: a key of -12.4 dB is read as -10 dB.
    // This branch comes first because TUBE still reduces at ratio 1, where the next check would
    // return 0.
    if (mode == Mode::TUBE)
        return Rack::tubeGainReductionDb (static_cast<float> (keyDb + 2.4), thresholdDb, ratio, 30.0f);

    // The silence cutoff is tested on the untrimmed key.
    if (ratio <= 1.0001f || keyDb <= -119.0)
        return 0.0;

    // For FET, a -10 dB key reads -11.6 dB; over a -20 dB threshold that is 8.4 dB, above the
    // knee, and ratio 4 takes 0.75 * 8.4 = 6.3 dB.
    const auto levelDb = mode == Mode::FET ? keyDb - 1.6 : keyDb;
    const auto width = mode == Mode::FET ? fetKneeWidthDb (ratio) : 8.0;
    // The clamp matters for low thresholds: 60 dB over at ratio 20 would be 57 dB and is held at
    // 30.
    return std::clamp ((1.0 - 1.0 / ratio) * kneeDb (levelDb - thresholdDb, width), 0.0, 30.0);
}

struct StaticCase
{
    Mode mode;
    float thresholdDb, ratio;
    double keyDb;
    const char* what;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StaticCase; without it a failing case would be printed as raw bytes.
void PrintTo (const StaticCase& c, std::ostream* os)
{
    *os << modeName (c.mode) << " " << c.what << " (threshold " << c.thresholdDb << ", ratio " << c.ratio << ", key "
        << c.keyDb << " dB)";
}

class StaticCurve : public ::testing::TestWithParam<StaticCase>
{
};

} // namespace

// A steady (DC) key makes every detector read exactly its level, so after the envelopes have
// risen to it the metered reduction must sit on the character's static curve.
TEST_P (StaticCurve, SteadyStateReductionFollowsTheCurve)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    Rack rack;
    rack.prepare (rate, 512, 1);

    auto p = neutralParameters (c.mode);
    p.thresholdDb = c.thresholdDb;
    setRatio (p, c.mode, c.ratio);

    const auto level = dbToGain (c.keyDb);
    // 0.6 s is 28800 samples, and the meters are read only after the last one, so the envelopes
    // must have settled within that time.
    const auto input = makeAudio (1, static_cast<int> (0.6 * rate), [&] (int, int) { return level; });
    render (rack, input, p, 512);

    const auto expected = expectedReductionDb (c.mode, c.thresholdDb, c.ratio, c.keyDb);
    EXPECT_NEAR (rack.getCurrentGainReductionDb(), expected, 0.01);
    EXPECT_NEAR (rack.getGainReductionDb(), expected, 0.01) << "a steady level gives a steady block peak";
}

// No name generator is passed, so the cases are named by their index; inserting or reordering
// entries renumbers the tests.
INSTANTIATE_TEST_SUITE_P (AllCharacters, StaticCurve,
                          ::testing::Values (StaticCase { Mode::VCA, -20.0f, 4.0f, -10.0, "above the knee" },
                                             StaticCase { Mode::VCA, -20.0f, 4.0f, -20.0, "middle of the knee" },
                                             StaticCase { Mode::VCA, -20.0f, 4.0f, -23.0, "low in the knee" },
                                             StaticCase { Mode::VCA, -20.0f, 4.0f, -30.0, "below the knee" },
                                             StaticCase { Mode::VCA, -40.0f, 2.0f, -6.0, "ratio 2" },
                                             StaticCase { Mode::VCA, -40.0f, 1.0f, 0.0, "ratio 1" },
                                             StaticCase { Mode::VCA, -60.0f, 20.0f, 0.0, "30 dB clamp" },
                                             StaticCase { Mode::VCA, -60.0f, 20.0f, -125.0, "key below -119 dB" },
                                             StaticCase { Mode::FET, -20.0f, 4.0f, -10.0, "above the knee" },
                                             StaticCase { Mode::FET, -20.0f, 6.0f, -19.0, "in the knee" },
                                             StaticCase { Mode::FET, -30.0f, 8.0f, -5.0, "ratio 8" },
                                             StaticCase { Mode::FET, -30.0f, 12.0f, -12.0, "ratio 12" },
                                             StaticCase { Mode::FET, -24.0f, 20.0f, -20.0, "ratio 20" },
                                             StaticCase { Mode::FET, -40.0f, 1.0f, 0.0, "ratio 1" },
                                             StaticCase { Mode::FET, -60.0f, 20.0f, 0.0, "30 dB clamp" },
                                             StaticCase { Mode::FET, -60.0f, 20.0f, -125.0, "key below -119 dB" },
                                             StaticCase { Mode::TUBE, -20.0f, 4.0f, -12.4, "reference point" },
                                             StaticCase { Mode::TUBE, -20.0f, 4.0f, -23.4, "in the knee" },
                                             StaticCase { Mode::TUBE, -30.0f, 10.0f, -2.0, "ratio 10" },
                                             StaticCase { Mode::TUBE, -60.0f, 1.0f, 0.0, "ratio 1 still reduces" },
                                             StaticCase { Mode::TUBE, -60.0f, 20.0f, 0.0, "30 dB clamp" },
                                             StaticCase { Mode::TUBE, -60.0f, 20.0f, -125.0, "key below -119 dB" }));

//==============================================================================
struct TubeCurveCase
{
    // The first four fields follow the argument order of tubeGainReductionDb. All are floats, so a
    // swapped pair in the table still compiles.
    float levelDb, thresholdDb, ratio, limitDb, expectedDb;
};

// The TUBE computer's effective ratio grows with the overshoot; the cases pin its shape, its
// ratio floor of 1.2 and its handling of bad arguments.
TEST (TubeGainComputer, ShapeLimitsAndBadArguments)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto reference = Rack::tubeGainReductionDb (-10.0f, -20.0f, 4.0f, 30.0f);
    const auto atRatio3 = Rack::tubeGainReductionDb (-10.0f, -20.0f, 3.0f, 30.0f);

    // Rows with a literal result fix absolute values; rows whose result is another call only
    // demand that two argument sets agree, such as a NaN threshold with -18 dB or ratio 40 with
    // ratio 20.
    const TubeCurveCase cases[] = {
        { -10.0f, -20.0f, 4.0f, 30.0f, 6.68f },
        { -10.0f, -20.0f, 4.0f, 5.0f, 5.0f },  // limit
        { -10.0f, -20.0f, 4.0f, -3.0f, 0.0f }, // a negative limit allows nothing
        { -10.0f, -20.0f, 4.0f, nan, 6.68f },  // limit falls back to 30
        { -10.0f, nan, 4.0f, 30.0f, Rack::tubeGainReductionDb (-10.0f, -18.0f, 4.0f, 30.0f) },
        { -10.0f, -20.0f, nan, 30.0f, atRatio3 }, // ratio falls back to 3
        { -10.0f, -20.0f, 40.0f, 30.0f, Rack::tubeGainReductionDb (-10.0f, -20.0f, 20.0f, 30.0f) },
        { 60.0f, -60.0f, 1.0f, 200.0f, 120.0f / 6.0f }, // ratio floor 1.2: a sixth of a large overshoot
        { 60.0f, -60.0f, 1.19f, 200.0f, 120.0f / 6.0f },
        { -119.0f, -120.0f, 4.0f, 30.0f, 0.0f }, // silence floor
        { nan, -60.0f, 4.0f, 30.0f, 0.0f },
        { -inf, -60.0f, 4.0f, 30.0f, 0.0f },
        { -23.0f, -20.0f, 4.0f, 30.0f, 0.0f }, // below the 6 dB knee
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Rack::tubeGainReductionDb (c.levelDb, c.thresholdDb, c.ratio, c.limitDb), c.expectedDb, 0.01f)
            << "level " << c.levelDb << " threshold " << c.thresholdDb << " ratio " << c.ratio << " limit "
            << c.limitDb;

    // Ratios 3 and 4 must give different results, or the NaN ratio row could not tell which one
    // was used.
    EXPECT_GT (reference, atRatio3);

    // The effective ratio rises with the overshoot: the reduction per dB of overshoot grows.
    auto previousSlope = 0.0f;

    // Starts at 4 dB, already past the knee's upper edge at 3 dB.
    for (auto overshoot = 4.0f; overshoot <= 40.0f; overshoot += 4.0f)
    {
        // The 60 dB limit keeps the clamp from flattening the slope, since 40 dB over at ratio 4
        // takes less than 30 dB. For scale, 6.68 dB at 10 dB over is a slope of 0.668, an
        // effective ratio of about 3.
        const auto slope = Rack::tubeGainReductionDb (-30.0f + overshoot, -30.0f, 4.0f, 60.0f) / overshoot;
        EXPECT_GT (slope, previousSlope) << overshoot;
        // 0.75 is 1 - 1/4, the slope a plain ratio of 4 would have.
        EXPECT_LT (slope, 0.75f) << "never beyond the set ratio";
        previousSlope = slope;
    }
}
