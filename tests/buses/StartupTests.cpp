/*
 * Constructs processors and checks them without calling prepareToPlay, so what is tested is the
 * state a host meets straight after construction: identity, latency, initial values and parameter
 * wiring. Each test builds its own instances and moves parameters through the JUCE parameter
 * interface. The listener test swaps the processor's handler for a recording one, which makes the
 * registrations of the base class visible.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

TEST (Startup, HostFacingIdentity)
{
    SLVX4820AudioProcessor processor;

    EXPECT_EQ (processor.getName(), "SELVANE");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // The VST3 client adds the host's bypass; the processor declares none of its own.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    // Includes global.bypass; the listener test below expects the other 50.
    EXPECT_EQ (processor.getParameters().size(), 51);
}

TEST (Startup, LatencyIsKnownBeforePrepare)
{
    SLVX4820AudioProcessor processor;

    // The same modules prepared as at start-up, at 48 kHz.
    slvx4820::dsp::CompressorRack compressor;
    slvx4820::dsp::ToneSaturation saturation;
    // Both modules add delay to the chain, so the expected latency is a sum read from freshly
    // prepared copies instead of a number written down here.
    compressor.prepare (48000.0, 1, 2);
    saturation.prepare (48000.0, 1, 2);

    EXPECT_EQ (processor.getLatencySamples(), compressor.getLatencySamples() + saturation.getLatencySamples());
    EXPECT_EQ (processor.getLatencySamples(), processor.getCompressorRack().getLatencySamples() + saturation.getLatencySamples());
    EXPECT_GE (processor.getLatencySamples(), 0);
}

TEST (Startup, InitialSharedState)
{
    SLVX4820AudioProcessor processor;

    EXPECT_EQ (processor.getUiScalePercent(), 100);
    EXPECT_TRUE (processor.isSnapshotAActive());
    EXPECT_EQ (processor.getCurrentFactoryPresetIndex(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.canUndo());
    EXPECT_EQ (processor.getProcessedBlockCount(), 0u);
    EXPECT_EQ (processor.getAnalyzerEnableState(), 0);
    EXPECT_EQ (processor.getAnalyzerSampleRate(), 48000.0);
    EXPECT_EQ (processor.getValueTreeState().state.getType().toString(), "PARAMETERS");
}

//==============================================================================
/** Records which parameter changes reach the processor as a parameter listener. */
class ListenerProbe final : public SLVX4820AudioProcessor
{
public:
    // The base handler is not called, so a change is noted and goes no further. The probe never
    // registers itself: an ID arrives here through a registration made by the base class.
    void parameterChanged (const juce::String& parameterID, float) override
    {
        heard.insert (parameterID);
    }

    // A set, so a parameter that notifies more than once still counts once.
    std::set<juce::String> heard;
};

TEST (Startup, ListensToEveryParameterButGlobalBypass)
{
    ListenerProbe processor;
    std::set<juce::String> expected;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);

        if (ranged->getParameterID() != "global.bypass")
            expected.insert (ranged->getParameterID());

        // Move every parameter away from where it is, so each one notifies.
        ranged->setValueNotifyingHost (ranged->getValue() < 0.5f ? 1.0f : 0.0f);
    }

    EXPECT_EQ (expected.size(), 50u);
    EXPECT_EQ (processor.heard, expected);
}

TEST (Startup, EveryInstanceHasItsOwnParameters)
{
    SLVX4820AudioProcessor first, second;
    auto* firstTrim = first.getValueTreeState().getParameter ("input.trimDb");
    ASSERT_NE (firstTrim, nullptr);

    firstTrim->setValueNotifyingHost (1.0f);

    // Normalised 1.0 is the top of the range, 24 dB; the second instance must stay at 0 dB.
    EXPECT_EQ (first.getValueTreeState().getRawParameterValue ("input.trimDb")->load(), 24.0f);
    EXPECT_EQ (second.getValueTreeState().getRawParameterValue ("input.trimDb")->load(), 0.0f);
}

} // namespace
