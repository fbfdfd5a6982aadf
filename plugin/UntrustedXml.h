#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace slvx4820
{

/** The largest host state blob or user preset file that is read, in bytes (1 MiB). */
inline constexpr int maxUntrustedXmlBytes = 1048576;

/** The most elements open around any point of a document accepted from outside (an empty
    element tag such as <PARAM/> opens none). The plug-in's own documents open at most three;
    the tree built from a document is destroyed and copied recursively, so its depth must stay
    small whatever the input. */
inline constexpr int maxUntrustedXmlDepth = 32;

/** The most different element and attribute names accepted in one document. The plug-in's own
    documents use fewer than 20; every name goes into JUCE's process-wide pool of identifiers,
    which never shrinks. */
inline constexpr size_t maxUntrustedXmlNames = 256;

/** The most entity and character references accepted in one attribute value. The plug-in writes
    a preset name of at most 60 characters, each as at most one reference. */
inline constexpr std::ptrdiff_t maxUntrustedXmlReferencesPerValue = 256;

/** Parses an XML document that came from outside the plug-in (a host or a file): exactly these
    bytes, read once by expat, and nothing else.

    The document must be well formed from its first byte to its last, white space, comments and
    processing instructions being all that may follow the root element. Its bytes must be UTF-8
    as RFC 3629 defines it (shortest forms only, no surrogates, nothing past U+10FFFF), whatever
    its XML declaration names; a UTF-8 byte order mark may lead it, a UTF-16 one may not. A
    document type declaration is refused, so no entity other than XML's five is ever defined,
    expanded or fetched. Also refused: more than maxUntrustedXmlDepth open elements, more than
    maxUntrustedXmlNames different names, an attribute value with more than
    maxUntrustedXmlReferencesPerValue references, and more than maxUntrustedXmlBytes bytes.

    The parser keeps its own stack of open elements (it does not recurse per level). The tree
    holds the document's elements with their attributes, in document order, as JUCE's own parser
    builds them; text and CDATA sections, which no reader of the plug-in uses, are left out.

    @returns the root element, or nullptr when the document is refused.
*/
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t sizeInBytes);

/** Reads XML from host state written by juce::AudioProcessor::copyXmlToBinary: a 32-bit magic
    number, a 32-bit little-endian text length and that many bytes of UTF-8 text (followed by a
    terminating zero that the length does not count; further bytes are ignored).

    Refuses a blob that is missing, empty or larger than maxUntrustedXmlBytes, has another magic
    number, or a length of 0 or one that reaches past the end of the blob; then parses the text,
    up to its first zero byte, with parseUntrustedXml.
*/
std::unique_ptr<juce::XmlElement> parseXmlStateBlob (const void* data, int sizeInBytes);

/** Reads a regular file of at most maxUntrustedXmlBytes bytes and parses its bytes with
    parseUntrustedXml.

    @returns nullptr when the file is not a regular file, cannot be read, is larger, or is
             refused.
*/
std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile (const juce::File& file);

} // namespace slvx4820
