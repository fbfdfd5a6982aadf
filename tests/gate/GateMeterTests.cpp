// The gain reduction the gate reports for a block in which its gain moves: the largest
// attenuation applied anywhere in that block (not the first or last sample's, nor a mean, nor
// anything carried over from earlier blocks). The reference is the gain read off the output
// sample by sample: the input is a steady level, so each output sample over its input sample is
// the gain applied to it.

#include "GateRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

using selvane::test::GateRig;
using selvane::test::Stereo;
using selvane::test::steadyLevel;

namespace
{

constexpr double rate = 48000.0;
constexpr float thresholdDb = -30.0f;
constexpr float rangeDb = 40.0f;
constexpr float loudDb = -10.0f;  // opens the gate
constexpr float quietDb = -60.0f; // far below the close threshold, still measurable

/** Where in the measured block the gain is lowest. */
enum class Lowest
{
    atStart,
    inTheMiddle,
    atEnd,
    nowhere // the gain stays at 1
};

struct Segment
{
    float levelDb;
    int samples;
};

struct MeterCase
{
    const char* name;
    int expanderMode;
    std::vector<Segment> before; // brings the gate into its state, in blocks of 512
    std::vector<Segment> block;  // the measured block, one process call
    Lowest lowest;
    bool bypassBefore = false;
    bool bypassInBlock = false;
    float blockThresholdDb = thresholdDb;
    float handWorkedDb = -1.0f; // the reading worked out by hand, where it is simple (else < 0)
};

void PrintTo (const MeterCase& c, std::ostream* os)
{
    *os << c.name;
}

Stereo levels (const std::vector<Segment>& segments)
{
    Stereo s;

    for (const auto& [levelDb, samples] : segments)
        s.append (steadyLevel (levelDb, levelDb, samples / rate, rate));

    return s;
}

class GateMeter : public ::testing::TestWithParam<MeterCase>
{
};

} // namespace

TEST_P (GateMeter, ReportsTheLargestAttenuationOfTheBlock)
{
    const auto& c = GetParam();
    GateRig rig (rate);
    rig.parameters.expanderMode = c.expanderMode;
    rig.parameters.thresholdDb = thresholdDb;
    rig.parameters.rangeDb = rangeDb;
    rig.parameters.attackMs = 1.0f;
    rig.parameters.holdMs = 0.0f;
    rig.parameters.releaseMs = 5.0f;
    rig.parameters.bypass = c.bypassBefore;
    rig.run (levels (c.before));

    rig.parameters.bypass = c.bypassInBlock;
    rig.parameters.thresholdDb = c.blockThresholdDb;
    const auto input = levels (c.block);
    const auto gains = rig.gains (input, (int) input.size());

    const auto lowest = std::min_element (gains.begin(), gains.end());
    const auto expectedDb = std::max (0.0f, -selvane::test::amplitudeToDb (*lowest));
    EXPECT_NEAR (rig.gate.getGainReductionDb(), expectedDb, 1.0e-3f);

    if (c.handWorkedDb >= 0.0f)
        EXPECT_NEAR (rig.gate.getGainReductionDb(), c.handWorkedDb, 0.01f);

    // The case is built so that its lowest gain lies where it says, a decibel or more below the
    // block's first and last gains unless it lies there.
    const auto dbBelow = [&] (float gain) { return selvane::test::amplitudeToDb (gain) - selvane::test::amplitudeToDb (*lowest); };

    switch (c.lowest)
    {
        case Lowest::atStart:
            EXPECT_EQ (lowest, gains.begin());
            EXPECT_GT (dbBelow (gains.back()), 1.0f);
            break;
        case Lowest::inTheMiddle:
            EXPECT_GT (dbBelow (gains.front()), 1.0f);
            EXPECT_GT (dbBelow (gains.back()), 1.0f);
            break;
        case Lowest::atEnd:
            EXPECT_EQ (lowest + 1, gains.end());
            EXPECT_GT (dbBelow (gains.front()), 1.0f);
            break;
        case Lowest::nowhere:
            EXPECT_EQ (*lowest, 1.0f);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, GateMeter,
    ::testing::Values (
        // Opening from closed: the full range at the block's first sample.
        MeterCase { "GateOpens", 0, { { quietDb, 9600 } }, { { loudDb, 960 } }, Lowest::atStart, false, false, thresholdDb, 40.0f },
        // Closing without hold; the key takes some 40 ms to fall below the close threshold.
        MeterCase { "GateCloses", 0, { { loudDb, 9600 } }, { { quietDb, 2300 } }, Lowest::atEnd },
        // Closing part of the way and opening again within one block.
        MeterCase { "GateDipsAndReopens", 0, { { loudDb, 9600 } }, { { quietDb, 2300 }, { loudDb, 500 } }, Lowest::inTheMiddle },
        // The expander follows a threshold that glides up by 15 dB over 20 ms.
        MeterCase { "ExpanderThresholdRises", 1, { { -35.0f, 9600 } }, { { -35.0f, 600 } }, Lowest::atEnd, false, false, -15.0f },
        // Bypass switched on fades the reduction out over 480 samples, and off fades it in: the
        // gain 1 + a (0.01 - 1) with a = 479/480 at the first sample, 300/480 at the 300th.
        MeterCase { "BypassFadesOut", 0, { { quietDb, 9600 } }, { { quietDb, 960 } }, Lowest::atStart, false, true, thresholdDb, 38.371f },
        MeterCase { "BypassFadesIn", 0, { { quietDb, 9600 } }, { { quietDb, 300 } }, Lowest::atEnd, true, false, thresholdDb, 8.3759f },
        // The block before opened the gate; this one is open throughout and reads 0.
        MeterCase { "OpenAfterABlockThatOpened", 0, { { quietDb, 9728 }, { loudDb, 512 } }, { { loudDb, 480 } }, Lowest::nowhere }),
    [] (const auto& info) { return std::string (info.param.name); });
