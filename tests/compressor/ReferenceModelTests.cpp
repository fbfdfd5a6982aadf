/*
 * Holds the rack to a second statement of its rules: the same programme goes through Rack block by
 * block and through ReferenceRack in one run, and latency, meter and output samples are compared.
 * A table of cases supplies rate, channel count and settings, applied on top of neutral
 * parameters. The model has to run first, since the meter check reads the gain reduction it leaves
 * behind. A further test compares the TUBE gain computer alone, without audio, so a change in the
 * static curve can be told from one in the detectors.
 */
#include "ReferenceRack.h"

#include <gtest/gtest.h>

using namespace rack_test;

namespace
{

/** Tone bursts at several levels, a noise burst and gaps, different in the two channels:
    attack, program-dependent release and the nonlinear elements all get exercised. */
Audio burstProgramme (int channels, double sampleRate, float peak)
{
    // The seed is fixed, so a failure repeats. Noise is drawn in the order makeAudio calls the
    // lambda, but both sides receive the same finished buffer, so that order can't cause a
    // mismatch.
    std::mt19937 generator (11);
    std::uniform_real_distribution<float> noiseSample (-1.0f, 1.0f);
    const auto length = static_cast<int> (0.9 * sampleRate);

    return makeAudio (channels, length,
                      [&] (int c, int i)
                      {
                          const auto t = i / sampleRate;
                          const auto tone = static_cast<float> (std::sin (2.0 * pi * (c == 0 ? 180.0 : 1230.0) * t));
                          if (t < 0.08)
                              return peak * tone;                              // loud burst
                          if (t < 0.2)
                              return 0.0f;                                     // release into silence
                          if (t < 0.32)
                              return 0.25f * peak * tone;                      // moderate level
                          // Channel 1 gets 0.3 of channel 0's level here, so a detector that
                          // failed to link the channels by their maximum would give a different
                          // reduction.
                          if (t < 0.36)
                              return peak * (c == 0 ? 1.0f : 0.3f) * tone;     // short hit
                          if (t < 0.5)
                              return 0.05f * peak * tone;                      // quiet tail
                          if (t < 0.56)
                              return 0.7f * peak * noiseSample (generator);    // noise burst
                          return 0.1f * peak * tone;
                      });
}

struct CharacterCase
{
    const char* name;
    double sampleRate;
    int channels;
    // A plain function pointer, so the lambdas in the table must not capture. It edits neutral FET
    // parameters, which is why a case states its own mode.
    void (*configure) (Rack::Parameters&);
    float leastPeakReductionDb = 6.0f; // how hard the programme must drive the character
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CharacterCase.
void PrintTo (const CharacterCase& c, std::ostream* os)
{
    *os << c.name << " at " << c.sampleRate << " Hz";
}

const CharacterCase characterCases[] = {
    { "FET fast, ratio 4", 48000.0, 2, [] (Rack::Parameters& p) { p.mode = Mode::FET; p.thresholdDb = -30.0f; } },
    { "FET slam, ratio 20", 44100.0, 2,
      [] (Rack::Parameters& p)
      {
          p.mode = Mode::FET;
          p.thresholdDb = -50.0f;
          p.fetRatio = 20.0f;
          p.fetAttackMs = 0.8f;
          p.fetReleaseMs = 60.0f;
          p.makeupDb = 9.0f;
      } },
    { "FET ratio 6 slow release, mono, half mix", 96000.0, 1,
      [] (Rack::Parameters& p)
      {
          p.mode = Mode::FET;
          p.thresholdDb = -24.0f;
          p.fetRatio = 6.0f;
          p.fetAttackMs = 0.05f;
          p.fetReleaseMs = 900.0f;
          p.mix = 0.5f;
      } },
    { "FET gentle, ratio 1.2 (reductions around 0.5 dB)", 48000.0, 2,
      [] (Rack::Parameters& p)
      {
          p.mode = Mode::FET;
          // With this threshold the default 6 dB is out of reach: at full scale the FET detector
          // reads at most -1.6 dB, which is 13.4 dB over, and 13.4 * (1 - 1 / 1.2) is about 2.2
          // dB. Hence the lower bound of 2 for this case.
          p.thresholdDb = -15.0f;
          p.fetRatio = 1.2f;
          p.fetReleaseMs = 120.0f;
      },
      2.0f },
    { "TUBE default", 48000.0, 2, [] (Rack::Parameters& p) { p.mode = Mode::TUBE; p.thresholdDb = -30.0f; } },
    { "TUBE heavy", 44100.0, 2,
      [] (Rack::Parameters& p)
      {
          p.mode = Mode::TUBE;
          p.thresholdDb = -45.0f;
          p.tubeRatio = 10.0f;
          p.tubeAttackMs = 2.0f;
          p.tubeReleaseMs = 120.0f;
          p.makeupDb = 6.0f;
      } },
    { "TUBE ratio 1 slow, key high-pass and gain", 48000.0, 1,
      [] (Rack::Parameters& p)
      {
          p.mode = Mode::TUBE;
          p.thresholdDb = -40.0f;
          p.tubeRatio = 1.0f;
          p.tubeAttackMs = 40.0f;
          p.tubeReleaseMs = 1500.0f;
          p.scHpfHz = 150.0f;
          p.scGainDb = 6.0f;
      } },
    { "VCA", 48000.0, 2,
      [] (Rack::Parameters& p)
      {
          p.mode = Mode::VCA;
          p.thresholdDb = -30.0f;
          p.vcaRatio = 4.0f;
          p.vcaAttackMs = 3.0f;
          p.vcaReleaseMs = 80.0f;
      } },
    { "VCA auto release", 44100.0, 2,
      [] (Rack::Parameters& p)
      {
          p.mode = Mode::VCA;
          p.thresholdDb = -36.0f;
          p.vcaRatio = 8.0f;
          p.vcaAttackMs = 1.0f;
          p.vcaReleaseMs = 1000.0f;
          p.vcaAutoRelease = true;
          p.makeupDb = -3.0f;
      } },
};

class ReferenceModel : public ::testing::TestWithParam<CharacterCase>
{
};

} // namespace

// Every output sample of the rack matches the literal model within 1e-5 of full scale, and its
// meter follows the model's gain reduction: any change to a time constant, a detector trim, a
// knee, the divider model, the Newton steps, the node filters, the tube curve, the DC-blocked
// branch or the control delay shows here.
TEST_P (ReferenceModel, OutputAndMeterMatchTheModelSampleBySample)
{
    const auto& c = GetParam();
    constexpr int block = 256;
    auto p = neutralParameters (Mode::FET);
    c.configure (p);

    const auto input = burstProgramme (c.channels, c.sampleRate, 1.0f);
    ReferenceRack reference (c.sampleRate, c.channels, block, p);
    const auto expected = reference.run (input);

    Rack rack;
    rack.prepare (c.sampleRate, block, c.channels);
    // With an offset of even one sample the comparisons below would fail in bulk, so the test
    // stops here with the clearer message.
    ASSERT_EQ (rack.getLatencySamples(), reference.getLatency());

    std::vector<std::pair<int, float>> meterAtBlockEnds;
    const auto output = render (rack, input, p, block, nullptr, {},
                                [&] (int end, const Rack& r) { meterAtBlockEnds.emplace_back (end, r.getCurrentGainReductionDb()); });

    float largestReduction = 0.0f;
    for (const auto& [end, meter] : meterAtBlockEnds)
    {
        // end counts the samples rendered so far, so the meter belongs to index end - 1.
        const auto modelled = reference.gainReductionDb[(size_t) end - 1];
        largestReduction = std::max (largestReduction, modelled);
        // The margin is 0.002 dB plus a ten-thousandth of the reduction: at 20 dB that makes 0.004
        // dB.
        ASSERT_NEAR (meter, modelled, 2.0e-3f + 1.0e-4f * modelled) << "sample " << end - 1;
    }

    // Without this, a case whose threshold is never crossed would pass while testing hardly
    // anything.
    EXPECT_GT (largestReduction, c.leastPeakReductionDb) << "the programme must drive the character into reduction";

    for (int ch = 0; ch < c.channels; ++ch)
        for (size_t i = 0; i < input[0].size(); ++i)
            ASSERT_NEAR (output[(size_t) ch][i], expected[(size_t) ch][i], 1.0e-5f) << "channel " << ch << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Characters, ReferenceModel, ::testing::ValuesIn (characterCases));

// The TUBE gain computer alone, on a grid of levels, thresholds and ratios.
TEST (ReferenceModel, TubeGainComputerMatchesTheModel)
{
    // Steps of 0.25 are exact in float, so over reaches 40 without drift. The range covers the
    // silent side, the 6 dB knee and levels far above it. The last argument, 30, equals the
    // ceiling tubeComputer clamps to.
    for (float threshold : { -40.0f, -18.0f, 0.0f })
        for (float ratio : { 1.0f, 1.5f, 3.0f, 8.0f, 20.0f })
            for (float over = -10.0f; over <= 40.0f; over += 0.25f)
                ASSERT_NEAR (Rack::tubeGainReductionDb (threshold + over, threshold, ratio, 30.0f),
                             ReferenceRack::tubeComputer (threshold + over, threshold, ratio), 1.0e-4f)
                    << "threshold " << threshold << ", ratio " << ratio << ", overshoot " << over;
}
