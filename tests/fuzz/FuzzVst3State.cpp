// The VST3 component state: the bytes a host stores for the plug-in (the processor's state with
// the VST3 client's trailer behind it) handed to the SELVANE.vst3 bundle built in this tree,
// loaded through JUCE's VST3 hosting. They pass through the shipped client's
// IComponent::setState, its trailer reader and the edit controller's setComponentState on their
// way to the processor.

#include "fuzz/FuzzSupport.h"
#include "tools/hosting/HostedBundle.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace
{

using namespace selvane::fuzz;

slvx4820::hosting::HostedBundle* bundle = nullptr;
juce::MemoryBlock startHostState;
std::vector<float> startValues;

juce::AudioPluginInstance& plugin()
{
    return bundle->getInstance();
}

/** The host's own wrapping of a component state: JUCE's VST3 hosting keeps it in base 64 inside
    a small XML document, stored as copyXmlToBinary stores XML. Base 64 needs no escaping, so the
    text is put together directly rather than through JUCE's XML writer, at a fraction of its
    cost; the host reads it all the same. */
juce::MemoryBlock hostStateFor (const void* data, size_t size)
{
    const auto text = "<VST3PluginState><IComponent>" + juce::MemoryBlock (data, size).toBase64Encoding()
                    + "</IComponent></VST3PluginState>";
    const auto textBytes = text.getNumBytesAsUTF8();

    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) textBytes);
    out.write (text.toRawUTF8(), textBytes);
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The component state the instance saves (the IComponent part of the host's wrapping). */
juce::MemoryBlock savedComponentState()
{
    juce::MemoryBlock hostState;
    plugin().getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    check (xml != nullptr && xml->getChildByName ("IComponent") != nullptr, "the host saves a component state");

    juce::MemoryBlock component;
    check (component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()), "the component state decodes");
    return component;
}

/** The component state every input starts from: the fresh instance's parameters as a bare
    parameter tree (the older state form, half the cost of a whole state to restore) followed by
    the client's trailer as a fresh instance writes it (host bypass off). */
juce::MemoryBlock startComponentState()
{
    const auto fresh = savedComponentState();

    // The processor's part is copyXmlToBinary's: magic, text length, text and a closing zero.
    constexpr size_t headerBytes = 8;
    check (fresh.getSize() > headerBytes, "the component state holds the processor's state");
    const auto processorBytes = headerBytes + juce::ByteOrder::littleEndianInt (fresh.begin() + 4) + 1;
    check (processorBytes < fresh.getSize(), "the client writes a trailer behind the processor's state");

    const auto xml = juce::AudioProcessor::getXmlFromBinary (fresh.getData(), (int) processorBytes);
    const auto* parameters = xml != nullptr ? xml->getChildByName ("PARAMETERS") : nullptr;
    check (parameters != nullptr, "the processor's state holds its parameters");

    juce::MemoryBlock start;
    juce::AudioProcessor::copyXmlToBinary (*parameters, start);
    start.append (fresh.begin() + processorBytes, fresh.getSize() - processorBytes);
    return start;
}

std::vector<float> hostedValues()
{
    std::vector<float> values;

    for (auto* parameter : plugin().getParameters())
        values.push_back (parameter->getValue());

    return values;
}

void restore (const juce::MemoryBlock& hostState)
{
    plugin().setStateInformation (hostState.getData(), (int) hostState.getSize());
}

void setUpTarget()
{
    // The module sits in <bundle>/Contents/<arch>-linux.
    const auto bundleFolder = juce::File (SELVANE_FUZZ_VST3_MODULE_DIR).getParentDirectory().getParentDirectory();
    juce::String error;
    bundle = slvx4820::hosting::HostedBundle::load (bundleFolder, error).release(); // kept for the life of the process

    if (bundle == nullptr)
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        fail ("the built plug-in loads");
    }

    check (plugin().getBypassParameter() != nullptr, "the VST3 client adds its own bypass parameter");

    const auto start = startComponentState();
    startHostState = hostStateFor (start.getData(), start.getSize());
    restore (startHostState);
    startValues = hostedValues();
}

void testOneInput (const std::uint8_t* data, size_t size)
{
    restore (hostStateFor (data, size));

    const auto values = hostedValues();

    for (const auto value : values)
        check (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "every hosted parameter finite and in 0..1");

    const auto bypass = plugin().getBypassParameter()->getValue();
    check (bypass == 0.0f || bypass == 1.0f, "the client's bypass is off or on");

    // What a restore leaves behind depends on the bytes and the parameters it met, so the
    // parameters are brought back before the next input.
    if (values != startValues)
    {
        restore (startHostState);
        check (hostedValues() == startValues, "restoring the start state brings back its parameters");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return initialiseStateTarget (setUpTarget);
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    return runStateInput (testOneInput, data, size);
}
