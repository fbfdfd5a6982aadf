#include "RackTestSupport.h"

#include <gtest/gtest.h>

using namespace rack_test;

// What the meter shows must be what the audio gets: the VCA gain of sample t reaches the output at
// t + latency, exactly.
TEST (AppliedGain, VcaOutputIsTheInputScaledByTheMeteredReductionAtTheLatency)
{
    constexpr double rate = 48000.0;
    constexpr int length = 12000;
    Rack rack;
    rack.prepare (rate, 256, 2);

    auto p = neutralParameters (Mode::VCA);
    p.thresholdDb = -30.0f;
    p.vcaRatio = 6.0f;
    p.vcaAttackMs = 1.0f;
    p.vcaReleaseMs = 40.0f;
    p.makeupDb = 5.0f;

    // Noise bursts moving between -40 and 0 dBFS, so the reduction moves all the time.
    const auto carrier = noise (2, length, 1.0f, 7);
    const auto input = makeAudio (2, length,
                                  [&] (int c, int i)
                                  {
                                      const auto envelope = 0.5 + 0.5 * std::sin (2.0 * pi * 3.0 * i / rate);
                                      return carrier[(size_t) c][(size_t) i] * dbToGain (-40.0 + 40.0 * envelope);
                                  });

    Audio output;
    const auto meter = renderMeter (rack, input, p, &output);
    const auto latency = rack.getLatencySamples();
    const auto makeup = dbToGain (5.0);
    auto largest = 0.0f;

    for (int t = 0; t + latency < length; ++t)
    {
        largest = std::max (largest, meter[(size_t) t]);
        const auto gain = dbToGain (-meter[(size_t) t]) * makeup;

        for (int c = 0; c < 2; ++c)
        {
            const auto expected = input[(size_t) c][(size_t) t] * gain;
            ASSERT_NEAR (output[(size_t) c][(size_t) (t + latency)], expected, 1.0e-5f * std::abs (expected) + 1.0e-7f)
                << "channel " << c << " sample " << t;
        }
    }

    EXPECT_GT (largest, 10.0f) << "the signal must really be compressed";
}

//==============================================================================
struct EngineGainCase
{
    Mode mode;
    float ratio;
    float toneDb;
};

void PrintTo (const EngineGainCase& c, std::ostream* os)
{
    *os << modeName (c.mode) << " ratio " << c.ratio << " tone " << c.toneDb << " dBFS";
}

class EngineAppliedGain : public ::testing::TestWithParam<EngineGainCase>
{
};

// The oversampled FET and TUBE elements are not plain multipliers, but at low level their gain
// must match the metered reduction, including beyond the FET divider's own reach (21.5 dB), where
// the correction table takes over.
TEST_P (EngineAppliedGain, MatchesTheMeterAtLowLevel)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    constexpr int settle = 24000, window = 6000;
    Rack rack;
    rack.prepare (rate, 512, 1);

    auto p = neutralParameters (c.mode);
    p.thresholdDb = -60.0f;
    setRatio (p, c.mode, c.ratio);

    // Settle in large blocks, then meter sample by sample over the window.
    const auto input = sine (1, settle + window, 997.0, rate, dbToGain (c.toneDb));
    const Audio settling { std::vector<float> (input[0].begin(), input[0].begin() + settle) };
    const Audio measured { std::vector<float> (input[0].begin() + settle, input[0].end()) };
    render (rack, settling, p, 512);
    Audio output;
    const auto meter = renderMeter (rack, measured, p, &output);
    const auto latency = rack.getLatencySamples();

    // The output of the window is the input from one latency earlier, scaled by the meter then.
    const auto outputDb =
        gainToDb (rms (output[0], latency, window) / rms (input[0], settle, settle + window - latency));
    double meanReduction = 0.0;

    for (int i = 0; i < window - latency; ++i)
        meanReduction += meter[(size_t) i] / (window - latency);

    EXPECT_GT (meanReduction, 1.0);
    EXPECT_NEAR (-outputDb, meanReduction, 0.2);
}

INSTANTIATE_TEST_SUITE_P (
    Characters, EngineAppliedGain,
    ::testing::Values (EngineGainCase { Mode::FET, 2.0f, -40.0f }, EngineGainCase { Mode::FET, 4.0f, -35.0f },
                       EngineGainCase { Mode::FET, 8.0f, -30.0f }, EngineGainCase { Mode::FET, 20.0f, -25.0f },
                       EngineGainCase { Mode::FET, 20.0f, -12.0f }, EngineGainCase { Mode::TUBE, 2.0f, -40.0f },
                       EngineGainCase { Mode::TUBE, 4.0f, -35.0f }, EngineGainCase { Mode::TUBE, 10.0f, -30.0f },
                       EngineGainCase { Mode::TUBE, 20.0f, -25.0f }));
