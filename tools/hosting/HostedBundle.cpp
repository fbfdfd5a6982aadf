#include "tools/hosting/HostedBundle.h"

namespace slvx4820::hosting
{

namespace
{
    // These only shape the instance's first prepare; the caller prepares it again as it needs.
    constexpr double initialSampleRate = 48000.0;
    constexpr int initialBlockSize = 512;
}

std::unique_ptr<HostedBundle> HostedBundle::load (const juce::File& bundle, juce::String& error)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    if (! bundle.isDirectory() || ! bundle.hasFileExtension (".vst3"))
    {
        error = "not a VST3 bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    std::unique_ptr<HostedBundle> hosted (new HostedBundle());

    juce::OwnedArray<juce::PluginDescription> found;
    hosted->format.findAllTypesForFile (found, bundle.getFullPathName());

    // A bundle may hold several classes; an effect host takes the first one that is no instrument.
    for (auto* candidate : found)
    {
        if (! candidate->isInstrument)
        {
            hosted->description = *candidate;
            break;
        }
    }

    if (hosted->description.fileOrIdentifier.isEmpty())
    {
        error = found.isEmpty() ? "the bundle's factory offers no plug-in class (does it load?)"
                                : "the bundle holds only instruments";
        return nullptr;
    }

    if (! hosted->reload (error))
        return nullptr;

    return hosted;
}

HostedBundle::~HostedBundle()
{
    // The instance must go before the format that created it.
    instance.reset();
}

bool HostedBundle::reload (juce::String& error)
{
    instance.reset();
    instance = format.createInstanceFromDescription (description, initialSampleRate, initialBlockSize, error);

    if (instance == nullptr)
    {
        if (error.isEmpty())
            error = "the plug-in could not be instantiated";

        return false;
    }

    error.clear();
    return true;
}

} // namespace slvx4820::hosting
