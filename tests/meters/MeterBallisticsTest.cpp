/*
 * Checks the arithmetic behind the meters and value bubbles by calling the helper functions
 * directly, one call standing for one display tick. Motion and decay live in variables the caller
 * owns, such as needle position and velocity, stale tick counts, bar and lamp states and the
 * bubble countdown. The tests therefore replay ticks in order and look at the state after each
 * one. Where a helper returns a flag, it reports a change worth drawing or the end of a countdown.
 * The remaining tests cover pure functions: scale curve, decibel conversion, lamp and segment
 * choice, text trimming and bubble placement.
 */
#include "ui/widgets/MeterBallistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using namespace slvx4820::ui::detail;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

//==============================================================================
struct TargetCase
{
    float gainReductionDb;
    // Measured in needle frames, 0 to 119, not in degrees or pixels.
    float expectedPosition;
};

class NeedleTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P (NeedleTarget, FollowsTheScaleCurve)
{
    EXPECT_NEAR (needleTargetPosition (GetParam().gainReductionDb), GetParam().expectedPosition, 1.0e-3f);
}

// The anchors are unevenly spaced: the first decibel moves the needle 13 frames, while the last
// ten decibels move it 24.5.
INSTANTIATE_TEST_SUITE_P (Anchors, NeedleTarget,
                          ::testing::Values (TargetCase { 0.0f, 0.0f }, TargetCase { 1.0f, 13.0f }, TargetCase { 3.0f, 37.0f },
                                             TargetCase { 5.0f, 60.5f }, TargetCase { 10.0f, 94.5f }, TargetCase { 20.0f, 119.0f }));

INSTANTIATE_TEST_SUITE_P (BetweenAnchors, NeedleTarget,
                          ::testing::Values (TargetCase { 0.5f, 6.5625f }, TargetCase { 2.0f, 25.15625f },
                                             TargetCase { 7.5f, 80.40625f }, TargetCase { 15.0f, 109.46875f }));

// Finite values stop at the ends of the scale, but infinity goes to 0 rather than 119, because a
// non-finite reduction counts as none.
INSTANTIATE_TEST_SUITE_P (OutOfRange, NeedleTarget,
                          ::testing::Values (TargetCase { 25.0f, 119.0f }, TargetCase { 1000.0f, 119.0f }, TargetCase { -3.0f, 0.0f },
                                             TargetCase { nan, 0.0f }, TargetCase { inf, 0.0f }, TargetCase { -inf, 0.0f }));

TEST (NeedleTargetCurve, RisesSteadilyAcrossTheScale)
{
    float previous = needleTargetPosition (0.0f);

    // A curve through uneven anchors could flatten or dip between them; about 400 small steps with
    // a strict comparison rule that out at this spacing.
    for (float db = 0.05f; db <= 20.0f; db += 0.05f)
    {
        const auto position = needleTargetPosition (db);
        EXPECT_GT (position, previous) << db << " dB";
        previous = position;
    }
}

//==============================================================================
std::vector<float> needleSeries (float start, float target, int ticks)
{
    // Starts from rest and records the position after each tick, so series[0] is already one step
    // away from start.
    float position = start;
    float velocity = 0.0f;
    std::vector<float> series;

    for (int i = 0; i < ticks; ++i)
    {
        advanceNeedle (target, position, velocity);
        series.push_back (position);
    }

    return series;
}

TEST (NeedleBallistics, RisesToThreeDecibelsOnTheSixthTickAndStops)
{
    const auto series = needleSeries (0.0f, needleTargetPosition (3.0f), 9);
    // The first tick follows from the spring figures used in the turning test: 0.13 * 37 * 0.76 =
    // 3.6556. The speed then builds up until the sixth step would pass 37, where the needle is
    // stopped instead of swinging over.
    const std::vector<float> expected { 3.6556f, 9.7268f, 17.0436f, 24.5725f, 31.5188f, 37.0f, 37.0f, 37.0f, 37.0f };

    ASSERT_EQ (series.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (series[i], expected[i], 0.01f) << "tick " << i + 1;

    EXPECT_EQ (series[5], 37.0f) << "lands exactly on the target";
}

TEST (NeedleBallistics, FallsAtMostSixFramesPerTickAndArrivesOnTheSeventh)
{
    // Six ticks of at most 6 frames cover 36 of the 37 frames, so the seventh is the earliest on
    // which the needle can arrive.
    const auto series = needleSeries (37.0f, 0.0f, 8);
    float previous = 37.0f;

    for (size_t i = 0; i < series.size(); ++i)
    {
        // The small extra allows for rounding in the float subtraction.
        EXPECT_LE (previous - series[i], 6.0f + 1.0e-5f) << "tick " << i + 1;
        EXPECT_GE (series[i], 0.0f);
        previous = series[i];
    }

    EXPECT_GT (series[5], 0.0f) << "still moving on the sixth tick";
    EXPECT_EQ (series[6], 0.0f) << "at rest on the seventh";
    EXPECT_EQ (series[7], 0.0f);
}

TEST (NeedleBallistics, RisesAtMostEightFramesPerTickAndNeverOvershoots)
{
    // At 8 frames per tick, 119 frames need at least 15 ticks; 40 leave room for the slow start
    // and the approach.
    const auto series = needleSeries (0.0f, 119.0f, 40);
    float previous = 0.0f;

    for (auto position : series)
    {
        EXPECT_LE (position - previous, 8.0f + 1.0e-5f);
        EXPECT_LE (position, 119.0f);
        previous = position;
    }

    EXPECT_EQ (series.back(), 119.0f);
}

TEST (NeedleBallistics, TurningRoundLosesSpeed)
{
    float position = 50.0f;
    float velocity = 5.0f; // rising fast, but the target is now below

    advanceNeedle (40.0f, position, velocity);

    // 0.55 of the old speed is kept before the spring pulls down: (0.13 * -10 + 2.75) * 0.76.
    EXPECT_NEAR (velocity, 1.102f, 1.0e-4f);
    EXPECT_NEAR (position, 51.102f, 1.0e-4f);
}

TEST (NeedleBallistics, SnapsWhenWithinATinyDistance)
{
    // The needle is 0.05 frames away and still moving. Both results are compared exactly: coming
    // to rest means standing on the target with no speed left.
    float position = 36.95f;
    float velocity = 0.4f;
    advanceNeedle (37.0f, position, velocity);
    EXPECT_EQ (position, 37.0f);
    EXPECT_EQ (velocity, 0.0f);
}

struct FrameCase
{
    float position;
    int frame;
};

class NeedleFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P (NeedleFrame, IsTheNearestFilmstripFrame)
{
    EXPECT_EQ (needleFrameForPosition (GetParam().position, needleFrameCount), GetParam().frame);
}

// Rounding goes to the nearest frame, so 36.6 shows frame 37. Finite positions are limited to
// 0..119, and non-finite ones show frame 0, the same rule as for the target.
INSTANTIATE_TEST_SUITE_P (Positions, NeedleFrame,
                          ::testing::Values (FrameCase { 0.0f, 0 }, FrameCase { 37.0f, 37 }, FrameCase { 36.6f, 37 },
                                             FrameCase { 119.0f, 119 }, FrameCase { 500.0f, 119 }, FrameCase { -4.0f, 0 },
                                             FrameCase { nan, 0 }, FrameCase { inf, 0 }));

//==============================================================================
TEST (AudioActivity, RunsThreeTicksAfterTheLastBlockAndStopsFromTheFourth)
{
    struct Step
    {
        // A running counter, not a number of new blocks: any value different from the last one
        // seen counts as fresh, as the step from 6 to 9 shows.
        uint64_t blockCount;
        bool fresh;
        bool active;
    };

    // After the count of 5 arrives, three unchanged ticks still report active and the fourth does
    // not. One new block is enough to become active again.
    const std::vector<Step> steps {
        { 0, false, true },  // nothing new yet (the counter starts at 0 like the canvas's copy)
        { 5, true, true },   { 5, false, true }, { 5, false, true }, { 5, false, true },
        { 5, false, false }, { 5, false, false }, { 5, false, false },
        { 6, true, true },   { 9, true, true },  { 9, false, true },
    };

    // Both variables are updated by the call and carried from tick to tick, so the order of the
    // steps is part of the test.
    uint64_t lastBlockCount = 0;
    int staleTicks = 0;

    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto activity = advanceAudioActivity (steps[i].blockCount, lastBlockCount, staleTicks);
        EXPECT_EQ (activity.fresh, steps[i].fresh) << "tick " << i;
        EXPECT_EQ (activity.active, steps[i].active) << "tick " << i;
        EXPECT_EQ (lastBlockCount, steps[i].blockCount);
        // The stale count stops growing at 4, so a long silence cannot make it overflow.
        EXPECT_LE (staleTicks, 4);
    }
}

TEST (MeterLevels, PeaksBecomeDecibelsWithAFloor)
{
    // Full scale is 0 dB and half of it is 20 * log10 (0.5) = -6.02 dB; peaks above full scale
    // give positive values. One millionth lands on the floor of -120 dB, where zero and NaN end up
    // as well.
    EXPECT_FLOAT_EQ (peakToMeterDb (1.0f), 0.0f);
    EXPECT_NEAR (peakToMeterDb (0.5f), -6.0206f, 1.0e-4f);
    EXPECT_NEAR (peakToMeterDb (2.0f), 6.0206f, 1.0e-4f);
    EXPECT_EQ (peakToMeterDb (0.000001f), -120.0f);
    EXPECT_EQ (peakToMeterDb (0.0f), -120.0f);
    EXPECT_EQ (peakToMeterDb (nan), -120.0f);
}

TEST (MeterLevels, StoppedAudioFallsThreeDecibelsPerTickToTheFloor)
{
    EXPECT_FLOAT_EQ (decayStoppedMeterDb (-6.0f), -9.0f);
    // -118.5 - 3 would be -121.5, so the floor takes over.
    EXPECT_FLOAT_EQ (decayStoppedMeterDb (-118.5f), -120.0f);
    EXPECT_FLOAT_EQ (decayStoppedMeterDb (-120.0f), -120.0f);
}

TEST (MeterLevels, BusPeaksFollowTheChannelCount)
{
    int reads = 0;
    // Counts its calls, which lets the test prove that a channel the bus lacks is never asked for
    // its peak.
    const auto peakOf = [&reads] (int channel) { ++reads; return channel == 0 ? 0.25f : 0.75f; };

    // The parentheses around std::array keep the comma in its template arguments from splitting
    // the macro's arguments.
    EXPECT_EQ (readBusPeaks (2, peakOf), (std::array<float, 2> { 0.25f, 0.75f }));
    EXPECT_EQ (reads, 2);

    reads = 0;
    EXPECT_EQ (readBusPeaks (1, peakOf), (std::array<float, 2> { 0.25f, 0.25f })) << "mono shows in both columns";
    EXPECT_EQ (reads, 1);

    reads = 0;
    EXPECT_EQ (readBusPeaks (0, peakOf), (std::array<float, 2> { 0.0f, 0.0f })) << "no bus, no level";
    EXPECT_EQ (reads, 0);
}

//==============================================================================
TEST (LevelBars, BarsFallFasterThanTheirHoldMarkers)
{
    // A new state stands at -120 dB, so the first levels are a change and appear at once on both
    // bar and hold marker.
    LevelBarsState state;
    EXPECT_TRUE (advanceLevelBars (state, { -6.0f, -12.0f, -120.0f, -120.0f }));
    EXPECT_FLOAT_EQ (state.levelDb[0], -6.0f);
    EXPECT_FLOAT_EQ (state.holdDb[1], -12.0f);
    EXPECT_FLOAT_EQ (state.levelDb[2], -120.0f);

    // Per tick the bar loses 1.1 dB and the marker 0.4 dB, so starting from -6 dB the gap between
    // them widens by 0.7 dB: 0.7, 1.4, then 2.1.
    const std::vector<std::pair<float, float>> expected { { -7.1f, -6.4f }, { -8.2f, -6.8f }, { -9.3f, -7.2f } };

    for (const auto& [level, hold] : expected)
    {
        EXPECT_TRUE (advanceLevelBars (state, { -120.0f, -120.0f, -120.0f, -120.0f }));
        EXPECT_NEAR (state.levelDb[0], level, 1.0e-4f);
        EXPECT_NEAR (state.holdDb[0], hold, 1.0e-4f);
    }
}

TEST (LevelBars, ARisingLevelJumpsAtOnce)
{
    LevelBarsState state;
    // Lifts all four channels off the floor first, so that the jump to -3 dB starts from a bar
    // already in use.
    advanceLevelBars (state, { -30.0f, -30.0f, -30.0f, -30.0f });
    advanceLevelBars (state, { -3.0f, -30.0f, -30.0f, -30.0f });
    EXPECT_FLOAT_EQ (state.levelDb[0], -3.0f);
    EXPECT_FLOAT_EQ (state.holdDb[0], -3.0f);
}

TEST (LevelBars, LevelsAreClampedAndNonFiniteLevelsShowNothing)
{
    LevelBarsState state;
    // The range is -120 to 24 dB. Infinity shows the floor and not the upper limit: it is treated
    // as no reading, like NaN.
    advanceLevelBars (state, { 40.0f, nan, inf, -500.0f });
    EXPECT_FLOAT_EQ (state.levelDb[0], 24.0f);
    EXPECT_FLOAT_EQ (state.levelDb[1], -120.0f);
    EXPECT_FLOAT_EQ (state.levelDb[2], -120.0f);
    EXPECT_FLOAT_EQ (state.levelDb[3], -120.0f);
}

TEST (LevelBars, ASettledMeterReportsNoChange)
{
    LevelBarsState state;
    EXPECT_FALSE (advanceLevelBars (state, { -120.0f, -120.0f, -120.0f, -120.0f }));

    // An input that stays at -18 dB must hold the bar against its own fall of 1.1 dB per tick;
    // otherwise the meter would keep reporting changes.
    for (int i = 0; i < 200; ++i)
        advanceLevelBars (state, { -18.0f, -18.0f, -18.0f, -18.0f });

    EXPECT_FALSE (advanceLevelBars (state, { -18.0f, -18.0f, -18.0f, -18.0f }));
}

//==============================================================================
TEST (GateKeyMeter, TenDecibelsLightsSixLampsAndTheHeldValueFalls)
{
    // The held value falls by 1.1 dB per tick: 10, 8.9, 7.8. The sixth lamp lights from 8 dB, so
    // just the second fall crosses a threshold and changes the mask. The return value follows the
    // mask, not the held value.
    GateKeyState state;
    EXPECT_TRUE (advanceGateKeyState (state, true, 10.0f));
    EXPECT_EQ (state.litMask, 0b0000111111);

    EXPECT_FALSE (advanceGateKeyState (state, true, 0.0f)) << "8.9 dB still lights the 8 dB lamp";
    EXPECT_NEAR (state.heldDb, 8.9f, 1.0e-4f);

    EXPECT_TRUE (advanceGateKeyState (state, true, 0.0f));
    EXPECT_NEAR (state.heldDb, 7.8f, 1.0e-4f);
    EXPECT_EQ (state.litMask, 0b0000011111);
}

TEST (GateKeyMeter, BypassTurnsEveryLampOffAtOnce)
{
    GateKeyState state;
    advanceGateKeyState (state, true, 30.0f);
    EXPECT_EQ (state.litMask, 0b1111111111);

    // The held value is cleared together with the lamps even though the reduction is still 30 dB,
    // so no old reading remains when the gate is active again.
    EXPECT_TRUE (advanceGateKeyState (state, false, 30.0f));
    EXPECT_EQ (state.litMask, 0);
    EXPECT_EQ (state.heldDb, 0.0f);
}

TEST (GateKeyMeter, LampThresholds)
{
    struct Case
    {
        float heldDb;
        uint16_t mask;
    };

    // Lamps fill from bit 0 upwards, and a threshold belongs to its own lamp: 0.99 dB lights none
    // and 1.0 dB the first, 4.4 dB three and 4.5 dB four, 13.9 dB seven and 14.0 dB eight. From 28
    // dB all ten stay lit.
    for (const auto c : { Case { 0.0f, 0 }, Case { 0.99f, 0 }, Case { 1.0f, 0b1 }, Case { 4.4f, 0b111 }, Case { 4.5f, 0b1111 },
                          Case { 13.9f, 0b1111111 }, Case { 14.0f, 0b11111111 }, Case { 27.9f, 0b111111111 },
                          Case { 28.0f, 0b1111111111 }, Case { 200.0f, 0b1111111111 } })
        EXPECT_EQ (gateLampMask (c.heldDb, true), c.mask) << c.heldDb;

    EXPECT_EQ (gateLampMask (30.0f, false), 0);
}

TEST (GateKeyMeter, BadReductionsCountAsNone)
{
    for (const auto bad : { nan, -inf, -5.0f })
    {
        // A new state for each value keeps one bad reading from hiding behind the result of
        // another.
        GateKeyState state;
        EXPECT_FALSE (advanceGateKeyState (state, true, bad));
        EXPECT_EQ (state.heldDb, 0.0f);
    }

    GateKeyState state;
    advanceGateKeyState (state, true, inf);
    EXPECT_EQ (state.litMask, 0) << "an infinite reduction is not finite: it counts as 0";
}

TEST (GateKeyMeter, OnlyAChangedMaskAsksForARepaint)
{
    GateKeyState state;
    // Lamps are lit at 2.5 dB, so this call reports a change. The later calls leave the same lamps
    // lit.
    EXPECT_TRUE (advanceGateKeyState (state, true, 2.5f));
    EXPECT_FALSE (advanceGateKeyState (state, true, 2.6f)) << "held value moved, same lamps";
    EXPECT_FALSE (advanceGateKeyState (state, true, 2.6f));
}

//==============================================================================
TEST (ClipLamps, LightFromFullScale)
{
    // One column at or above 1.0 is enough, and 1.0 itself already counts. NaN does not light the
    // lamp.
    EXPECT_TRUE (peaksClip (1.0f, 0.0f));
    EXPECT_TRUE (peaksClip (0.2f, 1.5f));
    EXPECT_FALSE (peaksClip (0.9999f, 0.5f));
    EXPECT_FALSE (peaksClip (nan, 0.0f));
}

TEST (KeyInputWarning, OnlyWhenKeyedWithoutABus)
{
    // The first argument is a switch carried as a float: 0.5 and above mean on. The second tells
    // whether the key bus exists.
    EXPECT_TRUE (keyInputMissing (1.0f, false));
    EXPECT_TRUE (keyInputMissing (0.5f, false));
    EXPECT_FALSE (keyInputMissing (0.49f, false));
    EXPECT_FALSE (keyInputMissing (1.0f, true));
}

TEST (MeterValuesEqual, RelativeToleranceAndExactNonFinite)
{
    // The tolerance lies between one and four epsilons at 1.0. Near zero a relative tolerance
    // shrinks to almost nothing, so the smallest normal float needs an absolute allowance to count
    // as equal to 0.
    EXPECT_TRUE (meterValuesEqual (1.0f, 1.0f + std::numeric_limits<float>::epsilon()));
    EXPECT_FALSE (meterValuesEqual (1.0f, 1.0f + 4.0f * std::numeric_limits<float>::epsilon()));
    EXPECT_TRUE (meterValuesEqual (0.0f, std::numeric_limits<float>::min()));
    EXPECT_FALSE (meterValuesEqual (-120.0f, -119.99f));
    // Infinities need an exact comparison, because inf - inf is NaN and would fail a difference
    // test. NaN never equals itself, so a NaN value always looks changed.
    EXPECT_TRUE (meterValuesEqual (inf, inf));
    EXPECT_FALSE (meterValuesEqual (inf, -inf));
    EXPECT_FALSE (meterValuesEqual (nan, nan));
}

//==============================================================================
TEST (BubbleCountdown, HeldWhileAButtonIsDownThenCountsDownFromRelease)
{
    // A countdown of 0 with a button down is the held state: it neither counts nor asks for
    // hiding.
    int countdown = 0;

    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE (advanceBubbleCountdown (countdown, true));

    EXPECT_EQ (countdown, 0);

    EXPECT_FALSE (advanceBubbleCountdown (countdown, false));
    EXPECT_EQ (countdown, 39) << "the release tick only restarts the count";

    // After the release tick sets 39, these 38 ticks bring it to 1, and the next one reaches 0 and
    // returns true. The bubble thus disappears on the fortieth tick, counting the release tick.
    for (int i = 1; i < 39; ++i)
        EXPECT_FALSE (advanceBubbleCountdown (countdown, false)) << i;

    EXPECT_TRUE (advanceBubbleCountdown (countdown, false));
    EXPECT_EQ (countdown, 0);
}

TEST (BubbleCountdown, AHoverBubbleHidesAfterFortyTicksWhateverTheButtons)
{
    int countdown = bubbleHoverTicks;
    int ticks = 0;

    // The buttons alternate between down and up on purpose: a countdown already running ignores
    // them. The call that returns true is not counted in ticks, hence the + 1 below.
    while (! advanceBubbleCountdown (countdown, ticks % 2 == 0))
        ++ticks;

    EXPECT_EQ (ticks + 1, 40);
}

//==============================================================================
struct TextCase
{
    const char* text;
    const char* shown;
};

class BubbleText : public ::testing::TestWithParam<TextCase> {};

TEST_P (BubbleText, KeepsAtMostOneDecimal)
{
    // fromUTF8 reads the literals as UTF-8 on both sides, so the comparison concerns the shortened
    // text and not the encoding.
    EXPECT_EQ (limitToOneDecimal (juce::String::fromUTF8 (GetParam().text)), juce::String::fromUTF8 (GetParam().shown));
}

// Extra digits are cut, not rounded: -3.75 becomes -3.7 and 2.25:1 becomes 2.2:1. Texts in ms keep
// their decimals, whatever the case of the unit and with trailing spaces. A point without digits
// after it stays as it is.
INSTANTIATE_TEST_SUITE_P (Texts, BubbleText,
                          ::testing::Values (TextCase { "12.345 dB", "12.3 dB" }, TextCase { "4.50 kHz", "4.5 kHz" },
                                             TextCase { "1.2345 kHz", "1.2 kHz" }, TextCase { "-3.75 dB", "-3.7 dB" },
                                             TextCase { "3.14159", "3.1" }, TextCase { "0.5", "0.5" },
                                             TextCase { "12. dB", "12. dB" }, TextCase { "12.", "12." },
                                             TextCase { "250.00 ms", "250.00 ms" }, TextCase { "12.345 ms", "12.345 ms" },
                                             TextCase { "12.345 MS  ", "12.345 MS  " }, TextCase { "100 %", "100 %" },
                                             TextCase { "1:2.5", "1:2.5" }, TextCase { "2.25:1 x", "2.2:1 x" },
                                             TextCase { "", "" }, TextCase { "Off", "Off" }));

//==============================================================================
TEST (KnobBubblePlacement, CentredAboveTheKnob)
{
    // The bubble is 92 x 26 and ends 2 pixels above the knob: x = 300 + 40 - 46 = 294, y = 200 -
    // 28 = 172. With a width of 81, integer division gives 40 again, so x does not move.
    EXPECT_EQ (knobBubbleBounds ({ 300, 200, 80, 80 }, {}), juce::Rectangle<int> (294, 172, 92, 26));
    EXPECT_EQ (knobBubbleBounds ({ 300, 201, 81, 80 }, {}), juce::Rectangle<int> (294, 173, 92, 26)) << "halving toward zero";
}

TEST (KnobBubblePlacement, StaysOnTheCanvas)
{
    // The knob's centre of 30 would put the bubble at 30 - 46 = -16. On the right, 1492 + 92 =
    // 1584 is the canvas edge.
    EXPECT_EQ (knobBubbleBounds ({ 0, 200, 60, 60 }, {}).getX(), 0);
    EXPECT_EQ (knobBubbleBounds ({ 1550, 200, 60, 60 }, {}).getX(), 1492);
    EXPECT_EQ (knobBubbleBounds ({ 300, 10, 60, 60 }, {}).getY(), 2) << "near the top the bubble starts at 30 - 28";
}

TEST (KnobBubblePlacement, MovesLeftOfTheEqCharacterSwitch)
{
    // The bubble for the knob at 880 would span 874 to 966 and cover the switch, so it moves to
    // 900 - 2 - 92 = 806. For the switch at 60 the same sum is -34; the canvas edge wins, and the
    // bubble stays at 0 even though it overlaps.
    const juce::Rectangle<int> eqSwitch { 900, 150, 60, 120 };
    EXPECT_EQ (knobBubbleBounds ({ 880, 200, 80, 80 }, eqSwitch).getX(), 806);
    EXPECT_EQ (knobBubbleBounds ({ 300, 200, 80, 80 }, eqSwitch).getX(), 294) << "far away: unchanged";
    EXPECT_EQ (knobBubbleBounds ({ 20, 200, 80, 80 }, { 60, 150, 60, 120 }).getX(), 0) << "no room on the left";
    EXPECT_EQ (knobBubbleBounds ({ 880, 200, 80, 80 }, { 900, 150, 0, 120 }).getX(), 874) << "an empty switch covers nothing";
}

TEST (HintPlacement, WidthFollowsTheText)
{
    // The width is the text plus 24, at least 60 and at most 1576: 100.4 gives 100 + 24 = 124, so
    // the fraction is not rounded up.
    EXPECT_EQ (hintBubbleWidth (10.0f), 60);
    EXPECT_EQ (hintBubbleWidth (35.4f), 60);
    EXPECT_EQ (hintBubbleWidth (36.0f), 60);
    EXPECT_EQ (hintBubbleWidth (100.4f), 124);
    EXPECT_EQ (hintBubbleWidth (5000.0f), 1576);
}

TEST (HintPlacement, AboveTheControlOrBelowItAtTheTop)
{
    // x = 450 - 62 = 388 and y = 300 - 30 = 270, which leaves 4 pixels above the control. At y =
    // 10 there is no room, so the bubble goes below: 10 + 30 + 4 = 44. At y = 30 it just fits, at
    // 0.
    EXPECT_EQ (hintBubbleBounds ({ 400, 300, 100, 30 }, 124), juce::Rectangle<int> (388, 270, 124, 26));
    EXPECT_EQ (hintBubbleBounds ({ 400, 10, 100, 30 }, 124), juce::Rectangle<int> (388, 44, 124, 26));
    EXPECT_EQ (hintBubbleBounds ({ 400, 30, 100, 30 }, 124).getY(), 0);
    // 900 - 30 would be 870; the limit of 814 keeps the 26 pixel high bubble within 840. The next
    // two lines do the same sideways, where 1460 + 124 is again 1584.
    EXPECT_EQ (hintBubbleBounds ({ 400, 900, 100, 30 }, 124).getY(), 814);
    EXPECT_EQ (hintBubbleBounds ({ 0, 300, 20, 30 }, 124).getX(), 0);
    EXPECT_EQ (hintBubbleBounds ({ 1560, 300, 24, 30 }, 124).getX(), 1460);
}

} // namespace

namespace
{

using slvx4820::ui::detail::SegmentLight;
using slvx4820::ui::detail::levelSegmentLight;

struct SegmentCase
{
    float levelDb;
    float holdDb;
    // Counted from the top: 0 is the 0 dB segment, and higher numbers are quieter.
    int segment;
    SegmentLight light;
};

class LevelSegmentLight : public ::testing::TestWithParam<SegmentCase> {};

TEST_P (LevelSegmentLight, BarFromTheBottomAndOneDimHoldSegment)
{
    const auto& c = GetParam();
    EXPECT_EQ (levelSegmentLight (c.levelDb, c.holdDb, c.segment), c.light)
        << c.levelDb << " dB, hold " << c.holdDb << " dB, segment " << c.segment;
}

// Segment n lights fully from -2.5 * n dB: segment 3 is on at -7.5 and off at -7.6, and segment 23
// starts at -57.5. The hold level marks just the highest segment it reaches, so -5.0 dims segment
// 2 but not segment 3. A full segment wins over the marker, and a hold at the floor marks nothing.
INSTANTIATE_TEST_SUITE_P (Segments, LevelSegmentLight,
                          ::testing::Values (SegmentCase { 0.0f, 0.0f, 0, SegmentLight::full },
                                             SegmentCase { 12.0f, 12.0f, 0, SegmentLight::full },
                                             SegmentCase { -0.1f, 3.0f, 0, SegmentLight::hold },
                                             SegmentCase { -0.1f, -0.1f, 0, SegmentLight::off },
                                             SegmentCase { -0.1f, -0.1f, 1, SegmentLight::full },
                                             SegmentCase { -7.5f, -7.5f, 3, SegmentLight::full },
                                             SegmentCase { -7.6f, -5.0f, 3, SegmentLight::off },
                                             SegmentCase { -7.6f, -5.0f, 2, SegmentLight::hold },
                                             SegmentCase { -7.6f, -2.5f, 2, SegmentLight::off },
                                             SegmentCase { -30.0f, -12.4f, 5, SegmentLight::hold },
                                             SegmentCase { -120.0f, -120.0f, 23, SegmentLight::off },
                                             SegmentCase { -57.5f, -120.0f, 23, SegmentLight::full }));

} // namespace
