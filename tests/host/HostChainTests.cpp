// What a host hears: latency, level and delay of the default sound, and its own bypass.
#include "host/HostedSelvaneTest.h"
#include "plugin/PluginProcessor.h"

#include <cmath>

using slvx4820::test::HostedSelvaneTest;

namespace
{

juce::AudioBuffer<float> stereoSine (int length, float amplitude, double frequencyHz, double sampleRate)
{
    juce::AudioBuffer<float> buffer (2, length);

    for (int i = 0; i < length; ++i)
    {
        const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate);
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value);
    }

    return buffer;
}

int inProcessLatency()
{
    return SLVX4820AudioProcessor().getLatencySamples();
}

} // namespace

TEST_F (HostedSelvaneTest, TheHostSeesTheLatencyOnceActive)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        plugin().prepareToPlay (rate, 512);
        EXPECT_EQ (plugin().getLatencySamples(), inProcessLatency()) << rate;
        EXPECT_GT (plugin().getLatencySamples(), 0);
        plugin().releaseResources();
    }
}

TEST_F (HostedSelvaneTest, ASineThroughTheDefaultsComesOutAtItsLevelAndDelayedByTheLatency)
{
    constexpr double rate = 48000.0;
    constexpr float amplitude = 0.1f; // -20 dBFS: below the default compressor threshold
    const auto input = stereoSine (24000, amplitude, 1000.0, rate);
    const auto output = render (input, rate, 512);
    ASSERT_EQ (output.getNumChannels(), 2);

    const auto latency = inProcessLatency();

    for (int c = 0; c < 2; ++c)
    {
        // After the first 100 ms the output is the input, delayed, within a small tolerance
        // for the oversampling filters' ripple.
        float worst = 0.0f;

        for (int i = 4800; i < output.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (output.getSample (c, i) - input.getSample (c, i - latency)));

        EXPECT_LT (worst, amplitude * 0.01f) << "channel " << c;
    }
}

TEST_F (HostedSelvaneTest, TheHostBypassGivesTheDelayedDrySignal)
{
    auto* bypass = plugin().getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    // A loud, processed-sounding setting, so that only the dry path can give the input back.
    if (auto* drive = hostedParameter ("sat.driveDb"))
        drive->setValueNotifyingHost (1.0f);

    const auto input = stereoSine (8192, 0.5f, 440.0, 48000.0);
    const auto output = render (input, 48000.0, 256);
    ASSERT_EQ (output.getNumChannels(), 2);

    const auto latency = inProcessLatency();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), i < latency ? 0.0f : input.getSample (c, i - latency)) << c << " " << i;
}
