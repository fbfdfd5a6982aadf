#pragma once

#include "plugin/UntrustedXml.h"

#include <cstddef>

namespace slvx4820
{

/** The most bytes of a host state that the plug-in's build of JUCE's VST3 client reads from the
    host's stream: the processor's part, which it refuses beyond maxUntrustedXmlBytes, and as
    much again for the client's trailer behind it (a few dozen bytes as the client writes it; its
    private data is read in place by readClientBypass). A longer state is refused as soon as the
    client has read one byte more, and nothing of it is applied. */
inline constexpr size_t maxHostStateBytes = 2 * static_cast<size_t> (maxUntrustedXmlBytes);

/** Reads the host bypass flag from the private data that JUCE's VST3 client puts behind the
    plug-in's own bytes in a host state: a juce::ValueTree "JUCEPrivateData" in the binary form of
    ValueTree::writeToStream, with the bool property "Bypass".

    The plug-in's build of the client calls this in place of ValueTree::readFromData, which
    recurses once per nested tree and allocates whatever counts the data holds. This reader stays
    inside the given bytes, does not recurse and allocates nothing: it walks the tree's type and
    properties, skips each property value by the length written in front of it, and does not read
    the children (the client writes none).

    @returns the last "Bypass" property, read as a bool or a number (true when not zero); false
             when there is none or the data is damaged, as JUCE gives for a tree without it.
*/
bool readClientBypass (const void* data, size_t sizeInBytes) noexcept;

} // namespace slvx4820
