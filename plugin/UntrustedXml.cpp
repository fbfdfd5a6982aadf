#include "plugin/UntrustedXml.h"

#include <expat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace slvx4820
{

namespace
{
    // The magic number that juce::AudioProcessor::copyXmlToBinary writes first.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;
    constexpr int binaryXmlHeaderBytes = 8;

    // Expat reads a document as UTF-8 when told so, whatever its declaration says, but still
    // switches to UTF-16 when the first two bytes are a UTF-16 byte order mark or hold a zero
    // byte. Neither is ever UTF-8 text of a document (0xfe, 0xff and a zero byte never are), so
    // such a start is refused before expat sees it.
    bool startsAsUtf16 (const unsigned char* bytes, size_t size) noexcept
    {
        if (size < 2)
            return false;

        return bytes[0] == 0 || bytes[1] == 0 || (bytes[0] == 0xfe && bytes[1] == 0xff)
            || (bytes[0] == 0xff && bytes[1] == 0xfe);
    }

    // The most references in any one attribute value of a start tag that expat has already found
    // well formed: each value lies between a pair of quotes of one kind, and every '&' in it
    // starts a reference.
    std::ptrdiff_t mostReferencesInAValue (std::string_view tag) noexcept
    {
        std::ptrdiff_t most = 0, inValue = 0;
        char quote = 0;

        for (const auto c : tag)
        {
            if (quote == 0)
            {
                if (c == '"' || c == '\'')
                {
                    quote = c;
                    inValue = 0;
                }
            }
            else if (c == quote)
            {
                quote = 0;
            }
            else if (c == '&' && ++inValue > most)
            {
                most = inValue;
            }
        }

        return most;
    }

    struct NameHash
    {
        using is_transparent = void;
        size_t operator() (std::string_view name) const noexcept { return std::hash<std::string_view>() (name); }
    };

    /** Builds the juce::XmlElement tree of one document's elements from expat's events.

        Expat keeps its own stack of open elements; so does this builder, holding each open
        element with the child elements read so far. A child list is put together when its
        element ends, by prepending from the last child (juce::XmlElement appends by walking its
        whole child list, which would take quadratic time for a long one). Text is not kept:
        neither the state nor the preset reader uses it, and a text element costs three
        allocations. */
    class TreeBuilder
    {
    public:
        TreeBuilder (const char* documentBytes, size_t documentSize)
            : bytes (documentBytes), size (documentSize), parser (XML_ParserCreate ("UTF-8"))
        {
        }

        ~TreeBuilder()
        {
            if (parser != nullptr)
                XML_ParserFree (parser);
        }

        std::unique_ptr<juce::XmlElement> parse()
        {
            if (parser == nullptr)
                return {};

            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetStartDoctypeDeclHandler (parser, startDoctype);

            const auto status = XML_Parse (parser, bytes, static_cast<int> (size), XML_TRUE);

            if (status != XML_STATUS_OK || refused)
                return {};

            return std::move (root);
        }

        TreeBuilder (const TreeBuilder&) = delete;
        TreeBuilder& operator= (const TreeBuilder&) = delete;

    private:
        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        static TreeBuilder& builder (void* userData) noexcept { return *static_cast<TreeBuilder*> (userData); }

        void refuse() noexcept
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        /** The identifier of an element or attribute name, counted among the document's names. */
        const juce::Identifier* identifierFor (const char* name)
        {
            const std::string_view key (name);

            if (const auto found = identifiers.find (key); found != identifiers.end())
                return &found->second;

            if (identifiers.size() >= maxUntrustedXmlNames)
                return nullptr;

            return &identifiers.emplace (std::string (key), juce::Identifier (name)).first->second;
        }

        // The start tag of the current event, as it stands in the document.
        std::string_view currentTag() const noexcept
        {
            const auto start = XML_GetCurrentByteIndex (parser);
            const auto count = XML_GetCurrentByteCount (parser);

            if (start < 0 || count <= 0 || static_cast<size_t> (start) + static_cast<size_t> (count) > size)
                return {};

            return { bytes + start, static_cast<size_t> (count) };
        }

        void onStartElement (const char* name, const char** attributes)
        {
            const auto tag = currentTag();
            const bool opensAnElement = ! tag.ends_with ("/>");

            if (tag.empty() || static_cast<int> (open.size()) + (opensAnElement ? 1 : 0) > maxUntrustedXmlDepth
                || mostReferencesInAValue (tag) > maxUntrustedXmlReferencesPerValue)
                return refuse();

            const auto* tagName = identifierFor (name);

            if (tagName == nullptr)
                return refuse();

            auto element = std::make_unique<juce::XmlElement> (*tagName);

            for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            {
                const auto* attributeName = identifierFor (attribute[0]);

                if (attributeName == nullptr)
                    return refuse();

                element->setAttribute (*attributeName, juce::String::fromUTF8 (attribute[1]));
            }

            open.push_back ({ std::move (element), {} });
        }

        void onEndElement()
        {
            auto closed = std::move (open.back());
            open.pop_back();

            for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
                closed.element->prependChildElement (child->release());

            if (open.empty())
                root = std::move (closed.element);
            else
                open.back().children.push_back (std::move (closed.element));
        }

        // Expat calls back on the C side; nothing thrown may cross it, and once the document is
        // refused nothing more is built.
        template <typename Event>
        static void handle (void* userData, Event&& event) noexcept
        {
            auto& b = builder (userData);

            if (b.refused)
                return;

            try
            {
                event (b);
            }
            catch (...)
            {
                b.refuse();
            }
        }

        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            handle (userData, [&] (TreeBuilder& b) { b.onStartElement (name, attributes); });
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            handle (userData, [] (TreeBuilder& b) { b.onEndElement(); });
        }

        // The only way to define entities, including external ones that would be read from
        // elsewhere: refused before expat reads any declaration.
        static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            handle (userData, [] (TreeBuilder& b) { b.refuse(); });
        }

        const char* bytes;
        size_t size;
        XML_Parser parser;
        bool refused = false;

        std::vector<OpenElement> open;
        std::unique_ptr<juce::XmlElement> root;
        std::unordered_map<std::string, juce::Identifier, NameHash, std::equal_to<>> identifiers;
    };
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > static_cast<size_t> (maxUntrustedXmlBytes)
        || startsAsUtf16 (static_cast<const unsigned char*> (data), sizeInBytes))
        return {};

    return TreeBuilder (static_cast<const char*> (data), sizeInBytes).parse();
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

    // The writer ends the text with a zero byte but does not count it; the text ends at an
    // earlier zero, as it does for JUCE's own reader of this form.
    const auto* text = bytes + binaryXmlHeaderBytes;
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, textBytes));
    const auto usedLength = zero != nullptr ? static_cast<size_t> (zero - text) : static_cast<size_t> (textBytes);

    return parseUntrustedXml (text, usedLength);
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

    return parseUntrustedXml (content.getData(), content.getSize());
}

} // namespace slvx4820
