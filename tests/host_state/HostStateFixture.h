#pragma once

// What the host-state suites share: the layout of the component state that JUCE's VST3 client
// writes (the processor's state, then the client's trailer), and a fixture that saves and
// restores whole host states through the SELVANE.vst3 bundle.

#include "host/HostedSelvaneTest.h"
#include "plugin/UntrustedXml.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace slvx4820::test
{

inline constexpr int stateLimit = slvx4820::maxUntrustedXmlBytes;

// The marker that ends the trailer of JUCE's VST3 client; the 64-bit size of its private data
// stands before it, and a zero word before the private data.
inline const juce::String clientMarker ("JUCEPrivateData");
inline constexpr size_t clientMarkerBytes = 15;
inline constexpr size_t clientTrailerBytes = clientMarkerBytes + 2 * sizeof (juce::uint64);

/** The private data JUCE's VST3 client writes: a "JUCEPrivateData" tree with the host bypass. */
inline juce::MemoryBlock clientPrivateData (bool bypass)
{
    juce::MemoryOutputStream out;
    juce::ValueTree (clientMarker).setProperty ("Bypass", bypass, nullptr).writeToStream (out);
    return out.getMemoryBlock();
}

/** The plug-in's part followed by the client's trailer: a zero word, the private data, the size
    written in front of the marker (the private data's own size unless given) and the marker. */
inline juce::MemoryBlock withTrailer (const juce::MemoryBlock& pluginPart, const juce::MemoryBlock& privateData,
                                      std::optional<juce::uint64> sizeField = {})
{
    juce::MemoryOutputStream out;
    out << pluginPart;
    out.writeInt64 (0);
    out << privateData;
    out.writeInt64 (static_cast<juce::int64> (sizeField.value_or (privateData.getSize())));
    out << clientMarker;
    return out.getMemoryBlock();
}

/** The plug-in's part of a component state the client wrote. */
inline juce::MemoryBlock pluginPartOf (const juce::MemoryBlock& componentState)
{
    const auto* bytes = static_cast<const char*> (componentState.getData());
    const auto size = componentState.getSize();
    jassert (size >= clientTrailerBytes);

    const auto privateSize = static_cast<size_t> (juce::ByteOrder::littleEndianInt64 (bytes + size - clientMarkerBytes - 8));
    return { bytes, size - clientTrailerBytes - privateSize };
}

/** The XML text of the plug-in's part (copyXmlToBinary's magic number, text length, text). */
inline std::string textOfPluginPart (const juce::MemoryBlock& pluginPart)
{
    constexpr size_t headerBytes = 8;
    const auto* bytes = static_cast<const char*> (pluginPart.getData());
    jassert (pluginPart.getSize() >= headerBytes);
    return { bytes + headerBytes, juce::ByteOrder::littleEndianInt (bytes + 4) };
}

/** A fresh SELVANE.vst3 instance per test, with host-level state helpers. */
class HostStateFixture : public HostedSelvaneTest
{
protected:
    // The plug-in's own parameters (not the client's program parameter, which would load a
    // preset, nor its bypass) to random positions, as host automation would.
    void randomiseSound (unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> position (0.0f, 1.0f);

        for (auto* parameter : plugin().getParameters())
        {
            const auto name = parameter->getName (64);

            if (parameter != plugin().getBypassParameter() && name != "Program" && name != "Factory Presets")
                parameter->setValueNotifyingHost (position (random));
        }
    }

    std::vector<float> hostedValues() const
    {
        std::vector<float> values;

        for (auto* parameter : plugin().getParameters())
            values.push_back (parameter->getValue());

        return values;
    }

    juce::MemoryBlock saveState() const
    {
        juce::MemoryBlock state;
        plugin().getStateInformation (state);
        return state;
    }

    void restoreState (const juce::MemoryBlock& state) const
    {
        plugin().setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    // The host keeps the positions it sent until the plug-in reports its own (snapped) values, as
    // it does after a restore; one save and restore makes the host's view the plug-in's.
    std::vector<float> settledValues() const
    {
        restoreState (saveState());
        return hostedValues();
    }

    static juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));

        if (xml != nullptr)
            if (const auto* element = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (element->getAllSubText());

        return component;
    }

    // A host state as the host saved it, with the component's part replaced.
    juce::MemoryBlock hostStateWith (const juce::MemoryBlock& componentState) const
    {
        const auto saved = saveState();
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
        auto* component = xml->getChildByName ("IComponent");
        component->deleteAllTextElements();
        component->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (*xml, hostState);
        return hostState;
    }

    // Audio still runs through the instance and comes out finite.
    void expectAudioFinite() const
    {
        const auto run = slvx4820::hosting::AudioRun::processSine (plugin(), {});
        EXPECT_TRUE (run.processed) << run.error;
        EXPECT_TRUE (run.allFinite);
        EXPECT_GT (run.outputPeak, 0.0f);
    }
};

} // namespace slvx4820::test
