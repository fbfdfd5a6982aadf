#pragma once

#include "tools/hosting/HostedBundle.h"

namespace slvx4820::hosting
{

/** What a host sees of a loaded plug-in, gathered from its scan description and its instance. */
struct HostReport
{
    struct Bus
    {
        bool isInput = true;
        juce::String name;
        int numChannels = 0;                   /**< current layout; 0 when disabled */
        juce::String currentLayout;            /**< e.g. "Stereo", or "disabled" */
        juce::String defaultLayout;            /**< the layout it takes when enabled */
    };

    juce::String name;
    juce::String vendor;
    juce::String category;
    juce::String version;
    juce::String formatName;
    juce::Array<Bus> buses;
    int latencySamples = 0;
    double tailSeconds = 0.0;
    bool acceptsMidi = false;
    bool producesMidi = false;
    int numParameters = 0;
    juce::String bypassParameterName;          /**< empty when the host found none */
    int numPrograms = 0;

    /** Reads everything above from `bundle` (message thread). */
    static HostReport capture (const HostedBundle& bundle);

    /** Several lines, "  name:       SELVANE" style, for a terminal. */
    juce::String toText() const;
};

} // namespace slvx4820::hosting
