// The processor's level meters per channel: the input meter reads the signal after the input
// trim (the input filters are off here), the output meter reads what leaves the plug-in, after
// compression and the output trim, and each channel reads only its own signal.

#include "chain/ChainFixture.h"
#include "chain/ChannelMeterCase.h"

#include <algorithm>
#include <cmath>

namespace
{

using selvane::test::ChainFixture;
using selvane::test::ChannelMeterCase;
using selvane::test::gainOfDecibels;
using Audio = std::vector<std::vector<float>>;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 8192;

float largestMagnitude (const std::vector<float>& samples)
{
    float largest = 0.0f;

    for (auto s : samples)
        largest = std::max (largest, std::abs (s));

    return largest;
}

class ChannelMeters : public ChainFixture, public ::testing::WithParamInterface<ChannelMeterCase>
{
};

TEST_P (ChannelMeters, EachChannelReadsItsOwnSignalBeforeTheGateAndAfterTheOutputTrim)
{
    const auto& c = GetParam();

    applyChannelMeterCase (c, [this] (const char* id, float value) { setParameter (id, value); });
    prepare (sampleRate, blockSize);

    Audio input (2, std::vector<float> ((size_t) length));
    const float amplitudes[] { c.leftAmplitude, c.rightAmplitude };

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < (size_t) length; ++i)
            input[ch][i] = amplitudes[ch] * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / sampleRate);

    const auto output = runFixed (input, blockSize);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch == 0 ? "left" : "right");
        const auto inputPeak = processor->consumeInputPeak (ch);
        const auto outputPeak = processor->consumeOutputPeak (ch);

        // What the host hears is what the output meter shows.
        EXPECT_FLOAT_EQ (outputPeak, largestMagnitude (output[(size_t) ch]));

        const auto amplitude = amplitudes[(size_t) ch];
        EXPECT_NEAR (inputPeak, amplitude * gainOfDecibels (c.inputTrimDb), 1.0e-5f * std::max (1.0f, amplitude * gainOfDecibels (c.inputTrimDb)));

        if (amplitude == 0.0f)
        {
            EXPECT_EQ (inputPeak, 0.0f) << "a silent channel shows nothing, whatever the other carries";
            EXPECT_EQ (outputPeak, 0.0f);
        }
        else if (! c.compressing)
        {
            // With the compressor out the chain is a delay: both trims apply in full.
            EXPECT_NEAR (outputPeak, amplitude * gainOfDecibels (c.inputTrimDb + c.outputTrimDb), 1.0e-4f);
        }
        else
        {
            EXPECT_LT (outputPeak, 0.5f * amplitude * gainOfDecibels (c.inputTrimDb + c.outputTrimDb))
                << "the compressor must be working for this case to mean anything";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ChannelMeters,
    ::testing::Values (ChannelMeterCase { "left_only", 0.5f, 0.0f, 0.0f, 0.0f, false },
                       ChannelMeterCase { "right_only", 0.0f, 0.5f, 0.0f, 0.0f, false },
                       ChannelMeterCase { "left_only_output_trim_down", 0.5f, 0.0f, 0.0f, -12.0f, false },
                       ChannelMeterCase { "right_only_output_trim_up", 0.0f, 0.5f, 0.0f, 9.0f, false },
                       ChannelMeterCase { "uneven_stereo_both_trims", 0.6f, 0.15f, 6.0f, -12.0f, false },
                       ChannelMeterCase { "left_only_compressed_and_trimmed", 0.9f, 0.0f, 0.0f, 6.0f, true },
                       ChannelMeterCase { "uneven_stereo_compressed", 0.2f, 0.8f, 3.0f, -3.0f, true }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
