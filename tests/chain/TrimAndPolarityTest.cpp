// The input trim, polarity and output trim measured on the signal: an impulse through the
// first block after prepare carries the set gain and sign at once, and a change made later
// ramps linearly over 20 ms (trims) and 10 ms (polarity).

#include "chain/ChainFixture.h"

#include <cmath>

using namespace selvane::test;

namespace
{

float dbToGain (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

/** A linear ramp from `from` to `to` in `steps` steps; index 0 is the first sample after the
    change, which has already taken one step. */
float rampValue (float from, float to, int steps, int index)
{
    if (index + 1 >= steps)
        return to;

    return from + (to - from) * static_cast<float> (index + 1) / static_cast<float> (steps);
}

struct TrimCase
{
    float inputTrimDb;
    bool polarity;
    float outputTrimDb;
    double sampleRate;
};

void PrintTo (const TrimCase& c, std::ostream* out)
{
    *out << "input " << c.inputTrimDb << " dB, polarity " << (c.polarity ? "inverted" : "normal") << ", output "
         << c.outputTrimDb << " dB at " << c.sampleRate << " Hz";
}

std::vector<TrimCase> trimCases()
{
    std::vector<TrimCase> cases;

    for (const auto rate : { 48000.0, 44100.0 })
        for (const auto inputDb : { -12.0f, 0.0f, 6.0f })
            for (const auto polarity : { false, true })
                cases.push_back ({ inputDb, polarity, inputDb == 0.0f ? -9.0f : 0.0f, rate });

    return cases;
}

class TrimAndPolarity : public ChainFixture, public ::testing::WithParamInterface<TrimCase>
{
protected:
    static constexpr float level = 0.05f; // far below every threshold: nothing but the trims acts

    void neutraliseTheModules()
    {
        setParameter ("comp.bypass", 1.0f);
        setParameter ("gate.bypass", 1.0f);
    }

    void setTrims (const TrimCase& c)
    {
        setParameter ("input.trimDb", c.inputTrimDb);
        setParameter ("input.polarityInvert", c.polarity ? 1.0f : 0.0f);
        setParameter ("output.trimDb", c.outputTrimDb);
    }

    static float gainOf (const TrimCase& c)
    {
        return dbToGain (c.inputTrimDb) * (c.polarity ? -1.0f : 1.0f) * dbToGain (c.outputTrimDb);
    }
};

TEST_P (TrimAndPolarity, TheFirstBlockAfterPrepareHasTheSetGainAndSignAtOnce)
{
    const auto& c = GetParam();
    neutraliseTheModules();
    setTrims (c);
    prepare (c.sampleRate, 64);
    const auto latency = processor->getLatencySamples();

    const auto out = runFixed (impulse (2, latency + 256, level, 0), 64);

    for (const auto& channel : out)
    {
        EXPECT_NEAR (channel[(size_t) latency], level * gainOf (c), level * 1.0e-4f);

        for (size_t i = 0; i < channel.size(); ++i)
            if (i != (size_t) latency)
                ASSERT_NEAR (channel[i], 0.0f, level * 1.0e-4f) << "sample " << i;
    }
}

TEST_P (TrimAndPolarity, ALaterChangeRampsOverTwentyAndTenMilliseconds)
{
    const auto& c = GetParam();
    neutraliseTheModules();
    prepare (c.sampleRate, 128);
    const auto latency = processor->getLatencySamples();
    runFixed (constant (2, 8192, level), 128); // settled at unity

    setTrims (c);
    const auto trimSteps = static_cast<int> (std::floor (0.02 * c.sampleRate));
    const auto polaritySteps = static_cast<int> (std::floor (0.01 * c.sampleRate));
    const auto out = runFixed (constant (2, latency + trimSteps + 512, level), 128);

    for (const auto& channel : out)
    {
        for (int i = 0; i < static_cast<int> (channel.size()); ++i)
        {
            // The output trim acts on the output at once; the input side reaches the output
            // through the latency, so its first ramped sample comes out `latency` samples later.
            const auto outputGain = rampValue (1.0f, dbToGain (c.outputTrimDb), trimSteps, i);
            auto inputGain = 1.0f;

            if (i >= latency)
            {
                const auto step = i - latency;
                inputGain = rampValue (1.0f, dbToGain (c.inputTrimDb), trimSteps, step)
                          * rampValue (1.0f, c.polarity ? -1.0f : 1.0f, polaritySteps, step);
            }

            ASSERT_NEAR (channel[(size_t) i], level * inputGain * outputGain, level * 2.0e-4f) << "sample " << i;
        }

        EXPECT_NEAR (channel.back(), level * gainOf (c), level * 1.0e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, TrimAndPolarity, ::testing::ValuesIn (trimCases()));

} // namespace
