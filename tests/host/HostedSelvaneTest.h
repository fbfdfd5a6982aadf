#pragma once

#include "tools/hosting/AudioRun.h"
#include "tools/hosting/HostedBundle.h"

#include <gtest/gtest.h>

namespace slvx4820::test
{

/** Loads the SELVANE.vst3 bundle built in this tree through JUCE's VST3 hosting, one fresh
    instance per test, on the message thread (the test's own thread). Host-level tests of
    state, latency and bypass build on the helpers below. */
class HostedSelvaneTest : public ::testing::Test
{
protected:
    /** The bundle built by this tree; empty when the plug-in target was not configured. */
    static juce::File builtBundle()
    {
       #ifdef SELVANE_TEST_VST3_MODULE_DIR
        return juce::File (SELVANE_TEST_VST3_MODULE_DIR).getParentDirectory().getParentDirectory();
       #else
        return {};
       #endif
    }

    void SetUp() override
    {
        const auto bundleFile = builtBundle();
        ASSERT_TRUE (bundleFile.isDirectory()) << "the plug-in bundle was not built: " << bundleFile.getFullPathName();

        juce::String error;
        bundle = hosting::HostedBundle::load (bundleFile, error);
        ASSERT_NE (bundle, nullptr) << error;
    }

    juce::AudioPluginInstance& plugin() const { return bundle->getInstance(); }
    const juce::PluginDescription& description() const { return bundle->getDescription(); }

    /** The VST3 parameter number the client gives a plug-in parameter ID. */
    static juce::uint32 vst3ParameterNumber (const juce::String& parameterId)
    {
        return static_cast<juce::uint32> (parameterId.hashCode()) & 0x7fffffffu;
    }

    /** The hosted parameter for a plug-in parameter ID, or nullptr. */
    juce::AudioProcessorParameter* hostedParameter (const juce::String& parameterId) const
    {
        const auto wanted = juce::String (vst3ParameterNumber (parameterId));

        for (auto* parameter : plugin().getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (hosted->getParameterID() == wanted)
                    return parameter;

        return nullptr;
    }

    /** Destroys the instance and creates a new one, as a host re-opening a session. */
    void reloadInstance()
    {
        juce::String error;
        ASSERT_TRUE (bundle->reload (error)) << error;
    }

    /** Runs `input` through the instance with its current buses (see AudioRun::render). */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, double sampleRate = 48000.0, int blockSize = 512) const
    {
        return hosting::AudioRun::render (plugin(), input, sampleRate, blockSize);
    }

    std::unique_ptr<hosting::HostedBundle> bundle;
};

} // namespace slvx4820::test
