#pragma once

#include <cstddef>

namespace slvx4820
{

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
