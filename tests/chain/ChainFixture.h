/*
 * Drives a processor from tests and makes the signals to feed it. A test sets parameters, calls
 * prepare and then run or runFixed, which cut the input into blocks and join the results into an
 * output of the same length. The processor keeps its state between runs, so consecutive runs act
 * as one continuous stream. Signals hold one vector per channel, which must all have the same
 * length.
 */
#pragma once

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace selvane::test
{

/** A processor driven the way a host drives it: parameters set through the host interface,
    audio in blocks of any size. */
class ChainFixture : public ::testing::Test
{
public:
    // GoogleTest builds a new fixture for each test, so each one starts with a fresh processor. A
    // test may also replace it midway.
    std::unique_ptr<SLVX4820AudioProcessor> processor = std::make_unique<SLVX4820AudioProcessor>();
    juce::MidiBuffer midi;

    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void prepare (double sampleRate, int blockSize)
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    /** Runs a multichannel signal through processBlock in blocks whose sizes come from
        nextBlockSize, and returns the output. */
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input,
                                         const std::function<int()>& nextBlockSize,
                                         bool hostBypassed = false)
    {
        // Rows beyond the main bus become the following buffer channels, so a sidechain key is
        // passed as extra rows and comes back in the output as well.
        const auto channels = static_cast<int> (input.size());
        const auto length = static_cast<int> (input[0].size());
        std::vector<std::vector<float>> output (input);

        for (int start = 0; start < length;)
        {
            // A size of 0 or less counts as 1, as start would otherwise never advance. The last
            // block is trimmed: 1000 samples in blocks of 512 run as 512 and 488.
            const auto n = std::min (std::max (1, nextBlockSize()), length - start);
            juce::AudioBuffer<float> block (channels, n);

            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, input[(size_t) c].data() + start, n);

            if (hostBypassed)
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);

            for (int c = 0; c < channels; ++c)
                std::copy_n (block.getReadPointer (c), n, output[(size_t) c].data() + start);

            start += n;
        }

        return output;
    }

    std::vector<std::vector<float>> runFixed (const std::vector<std::vector<float>>& input, int blockSize, bool hostBypassed = false)
    {
        return run (input, [blockSize] { return blockSize; }, hostBypassed);
    }
};

// The same impulse in each channel; position must be below length.
inline std::vector<std::vector<float>> impulse (int channels, int length, float amplitude, int position = 0)
{
    std::vector<std::vector<float>> signal ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));

    for (auto& channel : signal)
        channel[(size_t) position] = amplitude;

    return signal;
}

inline std::vector<std::vector<float>> constant (int channels, int length, float value)
{
    return std::vector<std::vector<float>> ((size_t) channels, std::vector<float> ((size_t) length, value));
}

// Fills one channel after the other from a single generator, so the channels differ while a given
// seed repeats the same signal.
inline std::vector<std::vector<float>> noise (int channels, int length, float amplitude, int seed)
{
    juce::Random random (seed);
    std::vector<std::vector<float>> signal ((size_t) channels, std::vector<float> ((size_t) length));

    for (auto& channel : signal)
        for (auto& sample : channel)
            sample = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return signal;
}

// The channels are identical and start at phase zero.
inline std::vector<std::vector<float>> sine (int channels, int length, float amplitude, double frequencyHz, double sampleRate)
{
    std::vector<std::vector<float>> signal ((size_t) channels, std::vector<float> ((size_t) length));

    for (auto& channel : signal)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * (double) i / sampleRate);

    return signal;
}

} // namespace selvane::test
