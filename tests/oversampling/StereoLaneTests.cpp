// The gain elements and the drive road work on both channels side by side. Each channel must
// come out exactly as if it ran alone: a stereo run equals two mono runs of the same element
// (FET, TUBE), and a stereo tone stage fed the same signal on both channels equals a mono one
// (its shared followers read the one channel twice).

#include "dsp/CompressorRackEngines.h"
#include "dsp/ToneSaturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using namespace slvx4820::dsp;

constexpr float tolerance = 1.0e-6f;
constexpr int blockSize = 96;
constexpr int numBlocks = 60;

/** Loud noise with a different seed per channel, and a few wild samples. */
juce::AudioBuffer<float> makeProgramme (int channels, unsigned seed)
{
    juce::AudioBuffer<float> programme (channels, blockSize * numBlocks);
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < programme.getNumSamples(); ++i)
            programme.setSample (c, i, noise (generator) * (i % 700 < 350 ? 2.0f : 0.05f));

    programme.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    programme.setSample (channels - 1, 2000, 1.0e9f);
    return programme;
}

/** A gain reduction that sweeps 0..30 dB and rests at 0 now and then (the idle branch). */
std::vector<float> makeGainReduction()
{
    std::vector<float> reduction ((size_t) (blockSize * numBlocks));

    for (size_t i = 0; i < reduction.size(); ++i)
        reduction[i] = (i / 500) % 4 == 3 ? 0.0f : 15.0f + 15.0f * std::sin (0.003f * (float) i);

    return reduction;
}

/** Runs an engine over the programme's first `channels` channels, block by block. */
template <typename Engine>
juce::AudioBuffer<float> runEngine (const juce::AudioBuffer<float>& programme, int firstChannel, int channels,
                                    const std::vector<float>& reduction)
{
    Engine engine;
    engine.prepare (channels, blockSize, 48000.0);
    juce::AudioBuffer<float> input (channels, blockSize), output (channels, blockSize);
    juce::AudioBuffer<float> result (channels, programme.getNumSamples());

    for (int start = 0; start < programme.getNumSamples(); start += blockSize)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (c, i, rackdetail::sanitiseSample (programme.getSample (firstChannel + c, start + i)));

        output.clear();
        engine.process (input, channels, reduction.data() + start, output, blockSize);

        for (int c = 0; c < channels; ++c)
            result.copyFrom (c, start, output, c, 0, blockSize);
    }

    return result;
}

void expectChannelMatches (const juce::AudioBuffer<float>& expected, int expectedChannel,
                           const juce::AudioBuffer<float>& actual, int actualChannel)
{
    for (int i = 0; i < expected.getNumSamples(); ++i)
    {
        const auto e = expected.getSample (expectedChannel, i);
        const auto a = actual.getSample (actualChannel, i);
        ASSERT_NEAR (e, a, tolerance) << "sample " << i << " of channel " << actualChannel;
    }
}

template <typename Engine>
void expectStereoEqualsTwoMonoRuns()
{
    const auto programme = makeProgramme (2, 11);
    const auto reduction = makeGainReduction();
    const auto stereo = runEngine<Engine> (programme, 0, 2, reduction);
    const auto left = runEngine<Engine> (programme, 0, 1, reduction);
    const auto right = runEngine<Engine> (programme, 1, 1, reduction);

    expectChannelMatches (left, 0, stereo, 0);
    expectChannelMatches (right, 0, stereo, 1);
}

TEST (StereoLanes, FetElementChannelsAreIndependent) { expectStereoEqualsTwoMonoRuns<rackdetail::FetEngine>(); }

TEST (StereoLanes, TubeElementChannelsAreIndependent) { expectStereoEqualsTwoMonoRuns<rackdetail::TubeEngine>(); }

TEST (StereoLanes, ToneStageStereoWithTwinChannelsEqualsMono)
{
    const auto programme = makeProgramme (1, 5);
    const std::vector<ToneSaturationParameters> settings { { 3.0f, 18.0f, 0.7f }, { -6.0f, 0.0f, 0.35f }, { 0.0f, 24.0f, 1.0f } };

    for (const auto& setting : settings)
    {
        ToneSaturation mono, stereo;
        mono.prepare (48000.0, blockSize, 1);
        stereo.prepare (48000.0, blockSize, 2);
        mono.setParameters (setting);
        stereo.setParameters (setting);

        juce::AudioBuffer<float> monoBlock (1, blockSize), stereoBlock (2, blockSize);

        for (int start = 0; start < programme.getNumSamples(); start += blockSize)
        {
            monoBlock.copyFrom (0, 0, programme, 0, start, blockSize);
            stereoBlock.copyFrom (0, 0, programme, 0, start, blockSize);
            stereoBlock.copyFrom (1, 0, programme, 0, start, blockSize);
            mono.process (monoBlock);
            stereo.process (stereoBlock);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (monoBlock.getSample (0, i), stereoBlock.getSample (c, i), tolerance)
                        << "drive " << setting.driveDb << ", channel " << c << ", sample " << start + i;
        }
    }
}

} // namespace
