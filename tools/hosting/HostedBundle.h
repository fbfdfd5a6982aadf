#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace slvx4820::hosting
{

/** A VST3 bundle loaded the way a host loads it: through JUCE's own VST3 hosting, which scans
    the bundle's factory and creates the component and its controller.

    Create, use and destroy it on the message thread (JUCE must be initialised there, e.g. with
    juce::ScopedJuceInitialiser_GUI). No editor is opened, so no display is needed.
*/
class HostedBundle
{
public:
    /** Scans `bundle` (a .vst3 folder) and creates an instance of its first audio effect class.
        Returns nullptr and sets `error` to a one-line reason when that fails. */
    static std::unique_ptr<HostedBundle> load (const juce::File& bundle, juce::String& error);

    ~HostedBundle();

    /** What the host's scan reported for the class: name, vendor, category, version, channels. */
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    /** The hosted instance; valid for the lifetime of this object. */
    juce::AudioPluginInstance& getInstance() const noexcept { return *instance; }

    /** Destroys the instance and creates a fresh one from the same description (a host
        re-opening a project). Returns false and sets `error` when that fails. */
    bool reload (juce::String& error);

private:
    HostedBundle() = default;

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    JUCE_DECLARE_NON_COPYABLE (HostedBundle)
};

} // namespace slvx4820::hosting
