// Detector timing measured on the meter: the FET and TUBE attack, their releases at small
// reductions (where the program-dependent terms vanish) and the VCA's auto release.

#include "RackTestSupport.h"

#include <gtest/gtest.h>

using namespace rack_test;

namespace
{

constexpr double defaultRate = 24000.0;

/** The meter at the end of every block of a run. */
struct MeterTrace
{
    std::vector<int> ends;
    std::vector<float> db;

    /** The meter at the block end closest to sample index i. */
    std::pair<int, float> at (double i) const
    {
        const auto k = std::min (ends.size() - 1, (size_t) std::lround (std::max (0.0, i) / (double) (ends[0])));
        return { ends[k] - 1, db[k] };
    }
};

MeterTrace traceMeter (const Audio& input, const Rack::Parameters& p, double rate = defaultRate, int block = 32)
{
    Rack rack;
    rack.prepare (rate, block, 1);
    MeterTrace trace;
    render (rack, input, p, block, nullptr, {},
            [&] (int end, const Rack& r)
            {
                trace.ends.push_back (end);
                trace.db.push_back (r.getCurrentGainReductionDb());
            });
    return trace;
}

/** Time constant in samples of an exponential decay of the meter between two sample indices. */
double decayTimeConstant (const MeterTrace& trace, double from, double to)
{
    const auto [i1, w1] = trace.at (from);
    const auto [i2, w2] = trace.at (to);
    return (double) (i2 - i1) / std::log ((double) w1 / (double) w2);
}

struct TailCase
{
    Mode mode;
    float ratio;
    float releaseMs;
    double expectedMs; // the stated release at a vanishing reduction
    float overDb = 0.0f; // level of the push above the threshold, after the detector's trim
};

void PrintTo (const TailCase& c, std::ostream* os)
{
    *os << modeName (c.mode) << " ratio " << c.ratio << ", release " << c.releaseMs << " ms";
}

class ReleaseTail : public ::testing::TestWithParam<TailCase>
{
};

} // namespace

// A short, gentle push into the knee leaves a fraction of a decibel of reduction and almost no
// program memory; once the level is gone, the reduction decays with the release time times the
// character's stretch: 2.35 x the ratio's release scale for FET, 2.15 for TUBE.
TEST_P (ReleaseTail, SmallReductionDecaysWithTheStatedTime)
{
    const auto& c = GetParam();
    const auto rate = defaultRate;
    auto p = neutralParameters (c.mode);
    p.thresholdDb = -30.0f;
    setRatio (p, c.mode, c.ratio);
    p.fetReleaseMs = c.releaseMs;
    p.tubeReleaseMs = c.releaseMs;

    // At the threshold (after the detector's own trim) the level sits in the middle of the knee.
    const auto trimDb = c.mode == Mode::FET ? -1.6 : 2.4;
    const auto level = dbToGain (p.thresholdDb - trimDb + c.overDb);
    const auto burst = (int) ((c.mode == Mode::FET ? 0.003 : 0.06) * rate);
    const auto expected = c.expectedMs * 0.001 * rate;
    const auto start = burst + (int) (std::max (0.48 * c.releaseMs, 60.0) * 0.005 * rate);
    const auto input = makeAudio (1, start + (int) (2.2 * expected), [&] (int, int i) { return i < burst ? level : 0.0f; });
    const auto trace = traceMeter (input, p);

    ASSERT_GT (trace.at (burst).second, 0.1f) << "the burst must leave some reduction";
    ASSERT_LT (trace.at (burst).second, 0.5f) << "the reduction must stay small";
    EXPECT_NEAR (decayTimeConstant (trace, start, start + expected), expected, 0.015 * expected);
}

INSTANTIATE_TEST_SUITE_P (
    Characters, ReleaseTail,
    ::testing::Values (TailCase { Mode::FET, 4.0f, 250.0f, 250.0 * 1.0 * 2.35 },
                       TailCase { Mode::FET, 4.0f, 80.0f, 80.0 * 1.0 * 2.35 },
                       TailCase { Mode::FET, 8.0f, 600.0f, 600.0 * 1.05 * 2.35 },
                       TailCase { Mode::FET, 12.0f, 300.0f, 300.0 * 1.12 * 2.35 },
                       TailCase { Mode::FET, 20.0f, 1100.0f, 1100.0 * 1.22 * 2.35 },
                       TailCase { Mode::FET, 1.5f, 150.0f, 150.0 * (0.96 + 0.04 * (3.0 - 2.0 / 6.0) / 36.0) * 2.35 },
                       TailCase { Mode::TUBE, 3.0f, 350.0f, 350.0 * 2.15, 1.0f },
                       TailCase { Mode::TUBE, 10.0f, 120.0f, 120.0 * 2.15 },
                       TailCase { Mode::TUBE, 2.0f, 2000.0f, 2000.0 * 2.15, 1.5f }));

// With auto release, after a long loud passage the detected level falls with the slow 1.2 s
// envelope, whatever the release setting: measured as the slope of the level recovered from the
// reduction above the knee (ratio 4: reduction = 0.75 x (level - threshold)).
TEST (AutoRelease, LongPassageReleasesWithTheSlowEnvelope)
{
    const auto rate = defaultRate;
    for (const auto releaseMs : { 20.0f, 1000.0f })
    {
        auto p = neutralParameters (Mode::VCA);
        p.thresholdDb = -40.0f;
        p.vcaRatio = 4.0f;
        p.vcaAttackMs = 1.0f;
        p.vcaReleaseMs = releaseMs;
        p.vcaAutoRelease = true;

        const auto loud = (int) (3.0 * rate);
        const auto input = makeAudio (1, loud + (int) (2.5 * rate), [&] (int, int i) { return i < loud ? 0.5f : 0.0f; });
        const auto trace = traceMeter (input, p);

        const auto levelDb = [&] (double seconds) { return p.thresholdDb + trace.at (loud + seconds * rate).second / 0.75; };
        const auto from = 0.7, to = 2.0;
        const auto tauSeconds = (to - from) * 20.0 * std::log10 (std::exp (1.0)) / (levelDb (from) - levelDb (to));
        EXPECT_NEAR (tauSeconds, 1.2, 0.012) << "release setting " << releaseMs << " ms";
    }
}

//==============================================================================
namespace
{

struct AttackCase
{
    Mode mode;
    double sampleRate;
    float attackMs;
};

void PrintTo (const AttackCase& c, std::ostream* os)
{
    *os << modeName (c.mode) << " attack " << c.attackMs << " ms at " << c.sampleRate << " Hz";
}

class AttackTail : public ::testing::TestWithParam<AttackCase>
{
};

} // namespace

// A step from silence to 20 dB over the threshold: the level detector settles first (FET: its
// envelope at 0.42 x the attack; TUBE: its 8 ms mean square), then the reduction closes the rest
// of its way to the static value with the attack time.
TEST_P (AttackTail, ReductionApproachesItsTargetWithTheAttackTime)
{
    const auto& c = GetParam();
    auto p = neutralParameters (c.mode);
    p.thresholdDb = -30.0f;
    p.fetAttackMs = c.attackMs;
    p.tubeAttackMs = c.attackMs;
    p.fetReleaseMs = 1100.0f;
    p.tubeReleaseMs = 2000.0f;

    const auto expected = c.attackMs * 0.001 * c.sampleRate;
    const auto input = makeAudio (1, (int) (12.0 * expected), [] (int, int) { return dbToGain (-10.0); });
    const auto trace = traceMeter (input, p, c.sampleRate, 4);
    const auto target = (double) trace.db.back();

    // From 4 attack times on (FET) or from one (TUBE), the detector's own settling is negligible.
    const auto from = (c.mode == Mode::FET ? 4.0 : 1.0) * expected;
    const auto [i1, w1] = trace.at (from);
    const auto [i2, w2] = trace.at (from + expected);
    ASSERT_GT (target, 8.0);
    EXPECT_NEAR ((double) (i2 - i1) / std::log ((target - w1) / (target - w2)), expected, 0.015 * expected);
}

INSTANTIATE_TEST_SUITE_P (Characters, AttackTail,
                          ::testing::Values (AttackCase { Mode::FET, 192000.0, 0.8f }, AttackCase { Mode::FET, 384000.0, 0.3f },
                                             AttackCase { Mode::TUBE, 24000.0, 40.0f }, AttackCase { Mode::TUBE, 48000.0, 80.0f }));
