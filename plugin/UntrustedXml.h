#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace slvx4820
{

/** The largest host state blob or user preset file that is read, in bytes (1 MiB). */
inline constexpr int maxUntrustedXmlBytes = 1048576;

/** The deepest element nesting accepted from outside. The plug-in's own documents nest four
    levels deep; JUCE's parser recurses once per level, so a deeply nested document would
    otherwise exhaust the caller's stack. */
inline constexpr int maxUntrustedXmlDepth = 32;

/** The most different element and attribute names accepted in one document. The plug-in's own
    documents use fewer than 20. */
inline constexpr size_t maxUntrustedXmlNames = 256;

/** The most entity and character references accepted in one attribute value. The plug-in writes
    a preset name of at most 60 characters, each as at most one reference. */
inline constexpr std::ptrdiff_t maxUntrustedXmlReferencesPerValue = 256;

/** Parses XML text that came from outside the plug-in (a host or a file).

    Refuses a document with a DOCTYPE (so no entity is ever expanded or fetched), one where a
    processing instruction or a comment is followed by text (on which JUCE's parser can loop
    forever), one with an '&' that starts neither a named entity of XML nor a complete character
    reference (on which it can read past the end of the text), and one that is not well formed
    up to the end of its root element: every tag complete with quoted attribute values, every
    closing tag matching, every comment, CDATA section and processing instruction terminated.
    Also refuses elements that nest deeper than maxUntrustedXmlDepth, more than
    maxUntrustedXmlNames different names and an attribute value with more than
    maxUntrustedXmlReferencesPerValue references, so that any accepted text up to
    maxUntrustedXmlBytes takes bounded stack and linear time to parse.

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
