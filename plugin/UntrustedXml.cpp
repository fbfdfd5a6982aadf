#include "plugin/UntrustedXml.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace slvx4820
{

namespace
{
    // The magic number that juce::AudioProcessor::copyXmlToBinary writes first.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;
    constexpr int binaryXmlHeaderBytes = 8;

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

    // The characters JUCE's parser takes into tag and attribute names, below 0x80; it takes some
    // letters above as well, which this check does not, so such a name is refused.
    bool isNameCharacter (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == ':' || c == '.';
    }

    /*  Checks the form of a document before JUCE's parser reads it, in one pass and without
        recursion, and accepts only this strict form, from the start to the end of the root element:

            prolog:    blanks, comments "<!--...-->" and processing instructions "<?...?>";
            element:   '<' name, then attributes each after at least one blank, then blanks and
                       "/>", or '>' content and "</" name blanks '>' with the element's own name;
            attribute: name blanks '=' blanks and a value in double or single quotes;
            content:   text without '<', comments, processing instructions, "<![CDATA[...]]>"
                       sections and elements.

        Names are runs of [A-Za-z0-9_:.-], so any other "<!" markup, a document type declaration
        above all, is refused wherever it stands. Whatever follows the root element is not read (nor is
        it by JUCE's parser).

        Why the nesting counted here is the nesting JUCE's parser recurses to: in such a document
        every construct starts with a character sequence that JUCE's parser reads as the same
        construct, and ends where JUCE's parser ends it. A comment, processing instruction or CDATA
        section runs to the first "-->", "?>" or "]]>" after its opening for both; an attribute
        value to the next quote of its kind (an entity reference never holds a quote, and the text
        holds no other kind of '&', see hasUnsafeEntityReference); a name ends where a blank, '=',
        '/' or '>' follows, none of which JUCE's parser takes into a name; a closing tag ends at
        its first '>'. JUCE's parser recovers from an error in a tag by leaving the tag and reading
        on (where a stray quote, a comment or CDATA inside a tag, or an unquoted value sends it),
        and that is how a document could nest deeper than it seemed; any such deviation is refused
        here instead. The parser recurses twice per open element (the element, then its
        children), so maxUntrustedXmlDepth bounds its stack.

        The other limits keep reading linear in the size of the text: JUCE keeps attribute names,
        and the state reader element names as tree types, in a process-wide sorted pool where each
        new name moves all the names after it; and JUCE builds an attribute value by appending to
        a string that grows by just the appended length, once per text run and per reference. */
    class DocumentForm
    {
    public:
        explicit DocumentForm (std::string_view documentText) : text (documentText) {}

        bool isAcceptable()
        {
            if (! skipProlog() || ! readOpeningTag())
                return false;

            while (! openElements.empty())
                if (! readContentItem())
                    return false;

            return true;
        }

    private:
        bool startsWith (std::string_view prefix) const { return text.substr (position).starts_with (prefix); }

        bool isAtEnd() const { return position >= text.size(); }

        // Moves past the first terminator at or after from; false when there is none.
        bool skipPast (size_t from, std::string_view terminator)
        {
            const auto found = text.find (terminator, from);

            if (found == std::string_view::npos)
                return false;

            position = found + terminator.size();
            return true;
        }

        bool skipBlanks()
        {
            const auto start = position;

            while (! isAtEnd() && isBlank (text[position]))
                ++position;

            return position > start;
        }

        enum class Skip
        {
            nothing,
            skipped,
            unterminated
        };

        Skip skipCommentOrInstruction()
        {
            const auto skipTo = [this] (size_t from, std::string_view terminator)
            { return skipPast (from, terminator) ? Skip::skipped : Skip::unterminated; };

            if (startsWith ("<!--"))
                return skipTo (position + 4, "-->");

            if (startsWith ("<?"))
                return skipTo (position + 2, "?>");

            return Skip::nothing;
        }

        bool skipProlog()
        {
            for (;;)
            {
                skipBlanks();
                const auto skip = skipCommentOrInstruction();

                if (skip != Skip::skipped)
                    return skip == Skip::nothing && startsWith ("<");
            }
        }

        std::string_view readName()
        {
            const auto start = position;

            while (! isAtEnd() && isNameCharacter (text[position]))
                ++position;

            return text.substr (start, position - start);
        }

        // Counts a name among the different names of the document; false when it is empty or one
        // too many.
        bool noteName (std::string_view name)
        {
            if (name.empty())
                return false;

            names.insert (name);
            return names.size() <= maxUntrustedXmlNames;
        }

        // From the '<' of an opening tag to the end of the tag.
        bool readOpeningTag()
        {
            ++position;
            const auto name = readName();

            if (! noteName (name))
                return false;

            for (;;)
            {
                const bool blankBefore = skipBlanks();

                if (isAtEnd())
                    return false;

                if (startsWith ("/>"))
                {
                    position += 2;
                    return true;
                }

                if (text[position] == '>')
                {
                    ++position;
                    openElements.push_back (name);
                    return static_cast<int> (openElements.size()) <= maxUntrustedXmlDepth;
                }

                if (! blankBefore || ! readAttribute())
                    return false;
            }
        }

        bool readAttribute()
        {
            if (! noteName (readName()))
                return false;

            skipBlanks();

            if (isAtEnd() || text[position] != '=')
                return false;

            ++position;
            skipBlanks();

            if (isAtEnd() || (text[position] != '"' && text[position] != '\''))
                return false;

            const auto valueStart = position + 1;
            const auto valueEnd = text.find (text[position], valueStart);

            if (valueEnd == std::string_view::npos)
                return false;

            position = valueEnd + 1;
            const auto value = text.substr (valueStart, valueEnd - valueStart);
            return std::count (value.begin(), value.end(), '&') <= maxUntrustedXmlReferencesPerValue;
        }

        // From the "</" of a closing tag to the end of the tag.
        bool readClosingTag()
        {
            position += 2;

            if (readName() != openElements.back())
                return false;

            skipBlanks();

            if (isAtEnd() || text[position] != '>')
                return false;

            ++position;
            openElements.pop_back();
            return true;
        }

        // Text up to the next '<', then the comment, instruction, CDATA section or tag there.
        bool readContentItem()
        {
            position = text.find ('<', position);

            if (position == std::string_view::npos)
                return false;

            const auto skip = skipCommentOrInstruction();

            if (skip != Skip::nothing)
                return skip == Skip::skipped;

            if (startsWith ("<![CDATA["))
                return skipPast (position + 9, "]]>");

            if (startsWith ("</"))
                return readClosingTag();

            return readOpeningTag();
        }

        std::string_view text;
        size_t position = 0;
        std::vector<std::string_view> openElements;
        std::unordered_set<std::string_view> names;
    };
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    // A document type declaration (the only way to define entities, including external ones that
    // the parser would try to read) is refused by the form check: "<!" starts no name.
    const std::string_view utf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (hasTextAfterInstructionOrComment (utf8) || hasUnsafeEntityReference (utf8) || ! DocumentForm (utf8).isAcceptable())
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

    // Nothing but a byte order mark is no document; JUCE's decoder would read the byte after it.
    const auto* bytes = static_cast<const char*> (content.getData());
    const auto size = content.getSize();

    if (size == 0 || (size == 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes)))
        return {};

    return parseUntrustedXml (juce::String::createStringFromData (bytes, static_cast<int> (size)));
}

} // namespace slvx4820
