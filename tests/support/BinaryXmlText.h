#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace slvx4820::test
{

/** Text laid out as juce::AudioProcessor::copyXmlToBinary lays out a document, without parsing
    it: how tests and benchmarks hand the state reader bytes that no XmlElement would write.
    lengthField is the size the header claims, which need not be the text's. */
inline juce::MemoryBlock binaryXmlText (const juce::String& text, juce::uint32 lengthField)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (lengthField));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock binaryXmlText (const juce::String& text)
{
    return binaryXmlText (text, static_cast<juce::uint32> (text.getNumBytesAsUTF8()));
}

/** The same layout around bytes that need not be UTF-8 (a juce::String would count them by the
    characters it decodes from them). */
inline juce::MemoryBlock binaryXmlBytes (std::string_view bytes)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (bytes.size()));
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

} // namespace slvx4820::test
