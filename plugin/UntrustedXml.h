#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace slvx4820
{

/** The largest host state blob or user preset file that is read, in bytes (1 MiB). */
inline constexpr int maxUntrustedXmlBytes = 1048576;

/** The deepest element nesting accepted from outside. The plug-in's own documents nest four
    levels deep; JUCE's parser recurses once per level, so a deeply nested document would
    otherwise exhaust the caller's stack. */
inline constexpr int maxUntrustedXmlDepth = 32;

/** Parses XML text that came from outside the plug-in (a host or a file).

    Refuses a document with a DOCTYPE (so no entity is ever expanded or fetched), one whose
    elements nest deeper than maxUntrustedXmlDepth, one where a processing instruction or a
    comment is followed by text (on which JUCE's parser can loop forever), and one with an '&'
    that starts neither a named entity of XML nor a complete character reference (on which it
    can read past the end of the text).

    @returns the root element, or nullptr when the text is refused or does not parse.
*/
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

/** Reads XML from host state written by juce::AudioProcessor::copyXmlToBinary: a 32-bit magic
    number, a 32-bit little-endian text length and that many bytes of UTF-8 text (usually
    followed by a terminating zero; further bytes are ignored).

    Refuses a blob that is missing, empty or larger than maxUntrustedXmlBytes, has another magic
    number, a length of 0 or one that reaches past the end of the blob, or text that is not valid
    UTF-8; then parses the text with parseUntrustedXml.
*/
std::unique_ptr<juce::XmlElement> parseXmlStateBlob (const void* data, int sizeInBytes);

/** Reads a regular text file of at most maxUntrustedXmlBytes bytes (UTF-8, or UTF-16 with a
    byte order mark) and parses it with parseUntrustedXml.

    @returns nullptr when the file is not a regular file, cannot be opened, is larger, or is
             refused.
*/
std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile (const juce::File& file);

} // namespace slvx4820
