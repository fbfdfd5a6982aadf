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
juce::MemoryBlock startState;
std::vector<float> startValues;

juce::AudioPluginInstance& plugin()
{
    return bundle->getInstance();
}

/** The host's own wrapping of a component state, as JUCE's VST3 hosting saves it. */
juce::MemoryBlock hostStateFor (const std::uint8_t* data, size_t size)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (data, size).toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    return hostState;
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

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuce();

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
    plugin().getStateInformation (startState);
    startValues = hostedValues();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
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
        restore (startState);
        check (hostedValues() == startValues, "restoring the start state brings back its parameters");
    }

    return 0;
}
