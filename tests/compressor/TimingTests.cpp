#include "RackTestSupport.h"

#include <gtest/gtest.h>

using namespace rack_test;

namespace
{

constexpr float quietDc = 0.01f; // -40 dBFS: below the default threshold (the threshold and ratio cases set lower ones)

/** A control change and how to read its progress (0 before, 1 done) from one output sample. */
struct RampCase
{
    const char* name;
    double sampleRate;
    double rampMs;
    void (*before) (Rack::Parameters&);
    void (*after) (Rack::Parameters&);
    double (*progress) (float output);
    bool throughKeyDelay = false; // the change acts on the key, which reaches the output one latency later
};

void PrintTo (const RampCase& c, std::ostream* os)
{
    *os << c.name << " at " << c.sampleRate << " Hz";
}

class ControlRamp : public ::testing::TestWithParam<RampCase>
{
};

} // namespace

// Every control glides linearly over its own time: the first sample after the change has moved
// by 1/length and the ramp lands exactly on its target at sample length.
TEST_P (ControlRamp, TakesTheStatedNumberOfSamples)
{
    const auto& c = GetParam();
    const auto length = static_cast<int> (std::lround (c.rampMs * 0.001 * c.sampleRate));
    const auto settle = 256 * static_cast<int> (0.2 * c.sampleRate / 256);
    Rack rack;
    rack.prepare (c.sampleRate, 256, 1);

    auto p = neutralParameters (Mode::VCA);
    c.before (p);
    const auto delay = c.throughKeyDelay ? rack.getLatencySamples() : 0;
    const auto input = makeAudio (1, settle + delay + length + 64, [] (int, int) { return quietDc; });
    const auto output = render (rack, input, p, 256, nullptr,
                                [&] (int start, Rack::Parameters& q)
                                {
                                    if (start == settle)
                                        c.after (q);
                                });

    EXPECT_NEAR (c.progress (output[0][(size_t) (settle + delay - 1)]), 0.0, 1.0e-4);

    for (int j = 0; j < length + 64; ++j)
    {
        const auto expected = std::min (1.0, (j + 1.0) / length);
        ASSERT_NEAR (c.progress (output[0][(size_t) (settle + delay + j)]), expected, 2.0e-4)
            << "sample " << j << " of " << length;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Controls, ControlRamp,
    ::testing::Values (RampCase { "makeup", 48000.0, 20.0, [] (Rack::Parameters&) {},
                                  [] (Rack::Parameters& p) { p.makeupDb = 12.0f; },
                                  [] (float y) { return gainToDb (y / quietDc) / 12.0; } },
                       RampCase { "makeup", 96000.0, 20.0, [] (Rack::Parameters&) {},
                                  [] (Rack::Parameters& p) { p.makeupDb = 12.0f; },
                                  [] (float y) { return gainToDb (y / quietDc) / 12.0; } },
                       RampCase { "mix", 48000.0, 20.0, [] (Rack::Parameters& p) { p.makeupDb = 12.0f; },
                                  [] (Rack::Parameters& p) { p.mix = 0.0f; },
                                  [] (float y) { return 1.0 - (y / quietDc - 1.0) / (dbToGain (12.0) - 1.0); } },
                       RampCase { "enable", 48000.0, 10.0, [] (Rack::Parameters& p) { p.makeupDb = 12.0f; },
                                  [] (Rack::Parameters& p) { p.enabled = false; },
                                  [] (float y) { return 1.0 - (y / quietDc - 1.0) / (dbToGain (12.0) - 1.0); } },
                       RampCase { "key listen", 48000.0, 8.0, [] (Rack::Parameters& p) { p.scGainDb = -20.0f; },
                                  [] (Rack::Parameters& p) { p.keyListen = true; },
                                  [] (float y) { return (1.0 - y / quietDc) / 0.9; } },
                       RampCase { "key gain", 48000.0, 20.0, [] (Rack::Parameters& p) { p.keyListen = true; },
                                  [] (Rack::Parameters& p) { p.scGainDb = -20.0f; },
                                  [] (float y) { return (1.0 - y / quietDc) / 0.9; }, true },
                       // Ratio 2 with the DC key 20 then 10 dB over the threshold: 10 then 5 dB.
                       RampCase { "threshold", 44100.0, 20.0,
                                  [] (Rack::Parameters& p) { p.thresholdDb = -60.0f; },
                                  [] (Rack::Parameters& p) { p.thresholdDb = -50.0f; },
                                  [] (float y) { return (10.0 + gainToDb (y / quietDc)) / 5.0; }, true },
                       // 20 dB over the threshold: ratio 2 takes 10 dB, ratio 4 takes 15 dB.
                       RampCase { "ratio", 48000.0, 20.0,
                                  [] (Rack::Parameters& p) { p.thresholdDb = -60.0f; },
                                  [] (Rack::Parameters& p) { p.vcaRatio = 4.0f; },
                                  [] (float y) { return (1.0 / (1.0 + gainToDb (y / quietDc) / 20.0) - 2.0) / 2.0; }, true }));

//==============================================================================
// A fresh rack must apply its first parameters at once: no ramp from the construction values
// (enabled 0, mix 1, makeup 0 dB) and no crossfade from FET.
TEST (Priming, FirstCallAfterPrepareOrResetAppliesEverythingAtOnce)
{
    constexpr double rate = 48000.0;
    auto p = neutralParameters (Mode::TUBE);
    p.makeupDb = 12.0f;
    p.mix = 0.5f;

    const auto input = makeAudio (1, 2048, [] (int, int) { return quietDc; });
    const auto expected = quietDc * (0.5f + 0.5f * dbToGain (12.0));

    Rack rack;
    rack.prepare (rate, 512, 1);
    const auto latency = rack.getLatencySamples();

    for (int pass = 0; pass < 2; ++pass)
    {
        const auto output = render (rack, input, p, 512);

        // TUBE passes DC through its half-band filters, so allow their settling, but not a ramp.
        EXPECT_NEAR (output[0][(size_t) latency + 200], expected, 1.0e-4f) << "pass " << pass;
        EXPECT_NEAR (output[0][2047], expected, 1.0e-5f) << "pass " << pass;
        rack.reset();
    }
}

// After reset the rack is indistinguishable from a freshly prepared one, whatever it did before.
TEST (Priming, ResetEqualsAFreshRack)
{
    constexpr double rate = 44100.0;
    const auto busy = noise (2, 9000, 0.9f, 3);
    const auto probe = noise (2, 6000, 0.5f, 4);

    auto first = neutralParameters (Mode::FET);
    first.thresholdDb = -50.0f;
    first.scHpfHz = 150.0f;
    first.externalSc = true;

    auto second = neutralParameters (Mode::TUBE);
    second.thresholdDb = -30.0f;
    second.makeupDb = 4.0f;
    second.mix = 0.7f;

    Rack used;
    used.prepare (rate, 300, 2);
    render (used, busy, first, 300, &busy,
            [] (int start, Rack::Parameters& q)
            {
                if (start >= 4500)
                    q.mode = Mode::VCA; // leaves a crossfade running
            });
    used.reset();
    EXPECT_EQ (used.getGainReductionDb(), 0.0f);

    Rack fresh;
    fresh.prepare (rate, 300, 2);

    EXPECT_EQ (render (used, probe, second, 300), render (fresh, probe, second, 300));
}

//==============================================================================
namespace
{

/** Settles on a steady (DC) key at levelA, then steps to levelB and returns the meter per
    sample from the step on. */
std::vector<float> meterAfterStep (Rack& rack, const Rack::Parameters& p, double sampleRate, float levelA, float levelB,
                                   int samplesAfter)
{
    const auto settle = makeAudio (1, static_cast<int> (2.0 * sampleRate), [&] (int, int) { return levelA; });
    render (rack, settle, p, 512);
    return renderMeter (rack, makeAudio (1, samplesAfter, [&] (int, int) { return levelB; }), p);
}

/** Samples until the level envelope, recovered from a VCA meter above the knee, has covered
    1 - 1/e of its way from one steady level to the other. */
double timeConstantFromVcaMeter (const std::vector<float>& meterDb, const Rack::Parameters& p, float from, float to)
{
    const auto mark = to + (from - to) / std::exp (1.0);

    for (size_t i = 0; i < meterDb.size(); ++i)
    {
        const auto level = std::pow (10.0, (p.thresholdDb + meterDb[i] / (1.0 - 1.0 / p.vcaRatio)) / 20.0);

        if ((from < to) == (level >= mark))
            return static_cast<double> (i + 1);
    }

    return -1.0;
}

} // namespace

// The VCA level envelope is a one-pole follower: its time constant is the attack time rising and
// the release time falling. A 1 dB step keeps the detector's slow RMS out of the way; its fast
// RMS (10 ms) still adds a lag of a few milliseconds in front of the envelope.
TEST (Envelopes, VcaAttackAndReleaseHaveTheirTimeConstants)
{
    constexpr double rate = 16000.0;
    const struct
    {
        float timeMs;
        bool rising;
    } cases[] = { { 100.0f, true },   { 60.0f, true },   { 30.0f, true },
                  { 1000.0f, false }, { 600.0f, false }, { 100.0f, false } };

    for (const auto& c : cases)
    {
        auto p = neutralParameters (Mode::VCA);
        p.thresholdDb = -50.0f;
        p.vcaRatio = 4.0f;
        p.vcaAttackMs = c.rising ? c.timeMs : 5.0f;
        p.vcaReleaseMs = c.rising ? 500.0f : c.timeMs;

        const auto from = c.rising ? 0.1f : 0.112f, to = c.rising ? 0.112f : 0.1f;
        const auto expected = 0.001 * c.timeMs * rate;
        Rack rack;
        rack.prepare (rate, 512, 1);
        const auto meter = meterAfterStep (rack, p, rate, from, to, static_cast<int> (1.3 * expected + 0.02 * rate));
        const auto measured = timeConstantFromVcaMeter (meter, p, from, to);

        EXPECT_GE (measured, 0.995 * expected) << (c.rising ? "attack " : "release ") << c.timeMs << " ms";
        EXPECT_LE (measured, expected + 0.012 * rate) << (c.rising ? "attack " : "release ") << c.timeMs << " ms";
    }
}

// Near the end of a long release at a high rate the detector moves by less than a float step per
// sample; it must still settle on the static reduction of the new level. (Levels just above a
// power of two make the float steps, and so any stall, as large as they get.)
TEST (Envelopes, LongReleaseAtHighRateSettlesOnTheTarget)
{
    constexpr double rate = 96000.0;
    auto p = neutralParameters (Mode::VCA);
    p.thresholdDb = -40.0f;
    p.vcaRatio = 20.0f;
    p.vcaAttackMs = 1.0f;
    p.vcaReleaseMs = 1200.0f;

    Rack rack;
    rack.prepare (rate, 4096, 1);
    const auto before = static_cast<int> (0.1 * rate), after = static_cast<int> (7.2 * rate);
    const auto input = makeAudio (1, before + after, [&] (int, int i) { return i < before ? 0.16f : 0.13f; });
    render (rack, input, p, 4096);

    const auto expected = (1.0 - 1.0 / 20.0) * (gainToDb (0.13f) + 40.0);
    EXPECT_NEAR (rack.getCurrentGainReductionDb(), expected, 0.01);
}
