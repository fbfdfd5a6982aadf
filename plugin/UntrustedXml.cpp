#include "plugin/UntrustedXml.h"

#include <cstring>
#include <filesystem>
#include <string_view>

namespace slvx4820
{

namespace
{
    // The magic number that juce::AudioProcessor::copyXmlToBinary writes first.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;
    constexpr int binaryXmlHeaderBytes = 8;

    // Skips past the first occurrence of terminator at or after position; returns the end of the
    // text when there is none (the parser then reports the document as unterminated).
    size_t skipPast (std::string_view text, size_t position, std::string_view terminator)
    {
        const auto found = text.find (terminator, position);
        return found == std::string_view::npos ? text.size() : found + terminator.size();
    }

    // Skips an opening tag from its '<', honouring quoted attribute values; reports whether the
    // tag closes itself ("/>").
    size_t skipOpeningTag (std::string_view text, size_t position, bool& selfClosing)
    {
        char quote = 0;
        char previous = 0;

        for (auto i = position + 1; i < text.size(); ++i)
        {
            const auto c = text[i];

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                selfClosing = previous == '/';
                return i + 1;
            }

            previous = c;
        }

        selfClosing = false;
        return text.size();
    }

    bool isBlank (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    // JUCE's parser skips white space, comments and processing instructions as one gap, and
    // inside an element a gap that holds a processing instruction and ends in text makes it
    // loop forever ("<a><?x?>b</a>"). Such a gap always holds a "?>" or "-->" followed by
    // nothing but blanks and then text, so any text with that is refused, wherever it stands.
    // The plug-in's own documents never have it: JUCE writes '>' in attribute values as "&gt;".
    bool hasTextAfterInstructionOrComment (std::string_view text)
    {
        for (const auto closing : { std::string_view ("?>"), std::string_view ("-->") })
        {
            for (auto end = text.find (closing); end != std::string_view::npos; end = text.find (closing, end + 1))
            {
                auto next = end + closing.size();

                while (next < text.size() && isBlank (text[next]))
                    ++next;

                if (next < text.size() && text[next] != '<')
                    return true;
            }
        }

        return false;
    }

    // Counts the characters from position on that satisfy isAllowed, up to limit + 1.
    template <typename Predicate>
    size_t countLeading (std::string_view text, size_t position, size_t limit, Predicate isAllowed)
    {
        size_t n = 0;

        while (position + n < text.size() && n <= limit && isAllowed (text[position + n]))
            ++n;

        return n;
    }

    // True when the text holds an '&' that does not start one of the five named entities or a
    // complete character reference. JUCE's parser reads past the end of the text after an
    // unterminated hexadecimal reference ("&#x4" at the end), and parses the name of an
    // unknown entity as markup; the plug-in's own documents only use "&amp;", "&lt;", "&gt;",
    // "&quot;" and decimal references.
    bool hasUnsafeEntityReference (std::string_view text)
    {
        const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
        const auto isHexDigit = [isDigit] (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
        const auto endsAt = [text] (size_t position) { return position < text.size() && text[position] == ';'; };

        // JUCE compares the entity names ignoring case.
        const auto startsWithName = [text] (size_t position, std::string_view name)
        {
            if (text.size() - position < name.size())
                return false;

            for (size_t i = 0; i < name.size(); ++i)
                if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) text[position + i]) != (juce::juce_wchar) name[i])
                    return false;

            return true;
        };

        for (auto amp = text.find ('&'); amp != std::string_view::npos; amp = text.find ('&', amp + 1))
        {
            const auto next = amp + 1;

            if (startsWithName (next, "amp;") || startsWithName (next, "lt;") || startsWithName (next, "gt;")
                || startsWithName (next, "quot;") || startsWithName (next, "apos;"))
                continue;

            if (startsWithName (next, "#x"))
            {
                const auto digits = countLeading (text, amp + 3, 8, isHexDigit);

                if (digits >= 1 && digits <= 8 && endsAt (amp + 3 + digits))
                    continue;
            }
            else if (startsWithName (next, "#"))
            {
                const auto digits = countLeading (text, amp + 2, 12, isDigit);

                if (digits >= 1 && digits <= 12 && endsAt (amp + 2 + digits))
                    continue;
            }

            return true;
        }

        return false;
    }

    // The deepest element nesting of the text as JUCE's parser would see it (an upper bound: a
    // construct it skips differently can only count as one more level here).
    bool nestsDeeperThan (std::string_view text, int limit)
    {
        int depth = 0;
        size_t i = 0;

        while (i < text.size())
        {
            if (text[i] != '<')
            {
                ++i;
                continue;
            }

            const auto rest = text.substr (i);

            if (rest.starts_with ("<!--"))
            {
                i = skipPast (text, i + 4, "-->");
            }
            else if (rest.starts_with ("<?"))
            {
                i = skipPast (text, i + 2, "?>");
            }
            else if (rest.starts_with ("<![CDATA["))
            {
                i = skipPast (text, i + 9, "]]>");
            }
            else if (rest.starts_with ("</"))
            {
                depth = std::max (0, depth - 1);
                i = skipPast (text, i + 2, ">");
            }
            else
            {
                bool selfClosing = false;
                i = skipOpeningTag (text, i, selfClosing);

                if (! selfClosing && ++depth > limit)
                    return true;
            }
        }

        return false;
    }
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    // A document type declaration is the only way to define entities, including external ones
    // that the parser would try to read; the plug-in's own documents never carry one.
    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return {};

    const std::string_view utf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (nestsDeeperThan (utf8, maxUntrustedXmlDepth) || hasTextAfterInstructionOrComment (utf8)
        || hasUnsafeEntityReference (utf8))
        return {};

    return juce::XmlDocument::parse (text);
}

std::unique_ptr<juce::XmlElement> parseXmlStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= binaryXmlHeaderBytes || sizeInBytes > maxUntrustedXmlBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return {};

    const auto textBytes = juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto available = static_cast<juce::uint32> (sizeInBytes - binaryXmlHeaderBytes);

    if (textBytes == 0 || textBytes > available)
        return {};

    const auto* text = bytes + binaryXmlHeaderBytes;
    const auto length = static_cast<int> (textBytes);

    // The writer ends the text with a zero byte but does not count it; stop at an earlier zero
    // as a C string reader would.
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, textBytes));
    const auto usedLength = zero != nullptr ? static_cast<int> (zero - text) : length;

    if (usedLength == 0 || ! juce::CharPointer_UTF8::isValidString (text, usedLength))
        return {};

    return parseUntrustedXml (juce::String::fromUTF8 (text, usedLength));
}

std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile (const juce::File& file)
{
    // Only regular files: opening a named pipe would block until something writes to it.
    std::error_code error;

    if (! std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), error))
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk() || in.getTotalLength() > maxUntrustedXmlBytes)
        return {};

    juce::MemoryBlock content;
    in.readIntoMemoryBlock (content, maxUntrustedXmlBytes + 1);

    // The length may have grown while reading; never parse more than the limit.
    if (content.getSize() > static_cast<size_t> (maxUntrustedXmlBytes) || in.getStatus().failed())
        return {};

    return parseUntrustedXml (juce::String::createStringFromData (content.getData(),
                                                                   static_cast<int> (content.getSize())));
}

} // namespace slvx4820
