/*
 * Collects what a host can learn about a loaded plug-in and lays it out as aligned terminal text.
 * capture() reads the scan description first, then activates the instance briefly and queries it,
 * and last walks its buses. toText() works from the stored values alone, so a report can be
 * printed after its bundle is gone.
 */
#include "tools/hosting/HostReport.h"

namespace slvx4820::hosting
{

namespace
{
    // Gives, for example, "Stereo (2 ch)". toText() compares against the exact word "disabled", so
    // the two must change together.
    juce::String describeLayout (const juce::AudioChannelSet& set)
    {
        if (set.isDisabled())
            return "disabled";

        return set.getDescription() + " (" + juce::String (set.size()) + " ch)";
    }

    juce::String line (const juce::String& label, const juce::String& value)
    {
        // Pads label and colon to 12 characters so the values line up: "name:" gets seven spaces,
        // "parameters:" gets one.
        return "  " + (label + ":").paddedRight (' ', 12) + value + "\n";
    }
}

// The bundle is const but its instance is not: this prepares and releases it, so a caller that had
// it prepared must prepare it again before processing.
HostReport HostReport::capture (const HostedBundle& bundle)
{
    const auto& description = bundle.getDescription();
    auto& instance = bundle.getInstance();

    HostReport report;
    report.name = description.name;
    report.vendor = description.manufacturerName;
    report.category = description.category;
    report.version = description.version;
    report.formatName = description.pluginFormatName;
    // A host learns the latency when it activates the plug-in, as JUCE's VST3 hosting does in
    // prepareToPlay: activate once at 48 kHz to see it.
    instance.prepareToPlay (48000.0, 512);
    report.latencySamples = instance.getLatencySamples();
    instance.releaseResources();
    report.tailSeconds = instance.getTailLengthSeconds();
    report.acceptsMidi = instance.acceptsMidi();
    report.producesMidi = instance.producesMidi();
    report.numParameters = instance.getParameters().size();
    report.numPrograms = instance.getNumPrograms();

    // Without a bypass parameter the name stays empty, which toText() prints as "no host bypass".
    if (auto* bypass = instance.getBypassParameter())
        report.bypassParameterName = bypass->getName (256);

    // Inputs come first, then outputs, and the report keeps that order.
    for (const auto isInput : { true, false })
    {
        for (int index = 0; index < instance.getBusCount (isInput); ++index)
        {
            const auto* bus = instance.getBus (isInput, index);

            Bus entry;
            entry.isInput = isInput;
            entry.name = bus->getName();
            entry.numChannels = bus->isEnabled() ? bus->getNumberOfChannels() : 0;
            entry.currentLayout = describeLayout (bus->getCurrentLayout());
            entry.defaultLayout = describeLayout (bus->getDefaultLayout());
            report.buses.add (entry);
        }
    }

    return report;
}

juce::String HostReport::toText() const
{
    juce::String text;
    text << line ("name", name)
         << line ("vendor", vendor)
         << line ("category", category)
         << line ("version", version)
         << line ("format", formatName);

    for (const auto& bus : buses)
    {
        // An enabled bus reads like: in  "Main" Stereo (2 ch). A disabled one goes on with the
        // layout it would take, as in: disabled, Mono (1 ch) when enabled.
        auto value = juce::String (bus.isInput ? "in  " : "out ") + "\"" + bus.name + "\" " + bus.currentLayout;

        if (bus.currentLayout == "disabled")
            value << ", " << bus.defaultLayout << " when enabled";

        text << line ("bus", value);
    }

    // The rate in this text is fixed and has to match the one capture() prepares with.
    text << line ("latency", juce::String (latencySamples) + " samples at 48000 Hz")
         << line ("tail", juce::String (tailSeconds) + " s")
         << line ("midi", juce::String (acceptsMidi ? "in " : "no in ") + (producesMidi ? "/ out" : "/ no out"))
         << line ("parameters", juce::String (numParameters)
                                    + (bypassParameterName.isNotEmpty() ? " (host bypass: \"" + bypassParameterName + "\")"
                                                                        : " (no host bypass)"))
         << line ("programs", juce::String (numPrograms));

    return text;
}

} // namespace slvx4820::hosting
