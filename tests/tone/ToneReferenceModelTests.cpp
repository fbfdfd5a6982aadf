// The whole tone stage against a literal model on tone bursts: pins the tilt shelf, the drive
// road's constants (gains, followers, bias, hot gain, compensation, limiter, DC blocker).

#include "ReferenceToneSaturation.h"

#include "dsp/ToneSaturation.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using slvx4820::dsp::ToneSaturation;
using slvx4820::dsp::ToneSaturationParameters;
using tone_test::Channels;
using tone_test::ReferenceToneSaturation;

constexpr double pi = 3.14159265358979323846;

/** Bursts of two tones at stepped levels (from below the distortion gate to clipping) and a
    noise burst; the second channel differs so that the shared analysis sees both. */
Channels burstProgramme (int channels, double sampleRate, float peak)
{
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const auto length = static_cast<int> (0.6 * sampleRate);
    const float levels[] = { 1.0f, 0.0003f, 0.3f, 0.002f, 0.06f, 0.8f };
    Channels x ((size_t) channels, std::vector<float> ((size_t) length));

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / sampleRate;
            const auto segment = std::min (static_cast<int> (t / 0.08), 6);
            const auto tone = std::sin (2.0 * pi * (c == 0 ? 110.0 : 150.0) * t) + 0.4 * std::sin (2.0 * pi * 2300.0 * t);
            x[(size_t) c][(size_t) i] = segment < 6 ? peak * levels[segment] * static_cast<float> (tone) * (c == 0 ? 1.0f : 0.6f)
                                                    : peak * 0.5f * noise (generator);
        }

    return x;
}

struct DriveCase
{
    const char* name;
    double sampleRate;
    int channels;
    ToneSaturationParameters settings;
};

void PrintTo (const DriveCase& c, std::ostream* os)
{
    *os << c.name << " at " << c.sampleRate << " Hz";
}

const DriveCase driveCases[] = {
    { "light drive, default character", 48000.0, 2, { 0.0f, 3.0f, 0.35f } },
    { "compensation fading in", 48000.0, 2, { 0.0f, 0.3f, 0.5f } },
    { "below the hot start, odd only", 44100.0, 2, { 0.0f, 11.0f, 0.0f } },
    { "hot half way, even heavy", 48000.0, 2, { 0.0f, 17.5f, 1.0f } },
    { "full drive with tilt up", 96000.0, 2, { 6.0f, 24.0f, 0.35f } },
    { "full drive mono with tilt down", 44100.0, 1, { -4.5f, 24.0f, 0.8f } },
    { "tilt alone", 48000.0, 2, { 3.0f, 0.0f, 0.35f } },
};

class ToneReferenceModel : public ::testing::TestWithParam<DriveCase>
{
};

} // namespace

TEST_P (ToneReferenceModel, OutputMatchesTheModelSampleBySample)
{
    const auto& c = GetParam();
    constexpr int block = 512;
    const auto input = burstProgramme (c.channels, c.sampleRate, 1.0f);

    ReferenceToneSaturation reference (c.sampleRate, block, c.settings.tiltDb, c.settings.driveDb, c.settings.character);
    const auto expected = reference.run (input);

    ToneSaturation stage;
    stage.prepare (c.sampleRate, block, c.channels);
    stage.setParameters (c.settings);
    ASSERT_EQ (stage.getLatencySamples(), reference.getLatency());

    Channels output = input;
    juce::AudioBuffer<float> buffer (c.channels, block);
    const auto length = static_cast<int> (input[0].size());

    for (int start = 0; start < length; start += block)
    {
        const auto count = std::min (block, length - start);
        buffer.setSize (c.channels, count, false, false, true);
        for (int ch = 0; ch < c.channels; ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data() + start, count);

        stage.process (buffer);

        for (int ch = 0; ch < c.channels; ++ch)
            std::copy_n (buffer.getReadPointer (ch), count, output[(size_t) ch].data() + start);
    }

    double distortion = 0.0;
    for (int ch = 0; ch < c.channels; ++ch)
        for (size_t i = 0; i < input[0].size(); ++i)
        {
            ASSERT_NEAR (output[(size_t) ch][i], expected[(size_t) ch][i], 1.0e-5f) << "channel " << ch << ", sample " << i;
            if (i >= (size_t) reference.getLatency())
                distortion = std::max (distortion, (double) std::abs (output[(size_t) ch][i] - input[(size_t) ch][i - (size_t) reference.getLatency()]));
        }

    EXPECT_GT (distortion, 1.0e-3) << "the case must change the signal audibly";
}

INSTANTIATE_TEST_SUITE_P (Settings, ToneReferenceModel, ::testing::ValuesIn (driveCases));
