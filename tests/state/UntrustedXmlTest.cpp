/*
 * Tests the readers for XML that comes from a host or from disk: parseUntrustedXml for bytes,
 * parseXmlStateBlob for the binary form a host stores, and parseUntrustedXmlFile for files. They
 * return the root element, or null for input they refuse, so the tests build an input and check
 * which of the two comes back. Limits on size, nesting, distinct names and references per value
 * are tried at the limit and one past it. Well-formed documents are compared with what JUCE's own
 * parser makes of them, apart from text, which is dropped.
 */
#include "plugin/UntrustedXml.h"
#include "support/BinaryXmlText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace
{

// The text's UTF-8 bytes, as a host or a file hands a document over.
std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    // strlen counts the UTF-8 bytes without the closing zero, so the parser is given the exact
    // length of the text.
    return slvx4820::parseUntrustedXml (text.toRawUTF8(), std::strlen (text.toRawUTF8()));
}

juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// A blob of exactly the given size: the root's attribute is padded to fill it.
juce::MemoryBlock blobOfSize (int size)
{
    juce::XmlElement root ("SLVX4820State");
    // The empty attribute is measured as part of the overhead, so an added x makes the blob
    // exactly one byte longer: it takes one byte in UTF-8 and needs no escaping. The size has to
    // be at least the overhead.
    root.setAttribute ("pad", juce::String());
    const auto overhead = static_cast<int> (wrap (root).getSize());
    root.setAttribute ("pad", juce::String::repeatedString ("x", size - overhead));
    return wrap (root);
}

//==============================================================================
TEST (StateBlob, ReadsWhatTheHostWrapperWrites)
{
    juce::XmlElement root ("SLVX4820State");
    root.setAttribute ("schemaVersion", 2);
    root.createNewChildElement ("PARAMETERS");
    auto block = wrap (root);

    auto xml = slvx4820::parseXmlStateBlob (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->isEquivalentTo (&root, false));

    // The VST3 client's own bytes behind the text do not disturb it.
    block.append ("VstW\0\0\0\x08", 8);
    // The size passed in now covers the extra eight bytes, so the reader has to end the text by
    // the length in the header.
    EXPECT_NE (slvx4820::parseXmlStateBlob (block.getData(), static_cast<int> (block.getSize())), nullptr);
}

// The sv literals carry their own length, so the zero in the middle reaches binaryXmlBytes instead
// of ending the text in the test itself.
TEST (StateBlob, TextEndsAtItsFirstZeroByteAsTheWrapperReadsIt)
{
    using namespace std::string_view_literals;

    // A zero counted inside the length ends the text there, as it did for JUCE's own reader of
    // this form; what follows it is never parsed, whatever it holds.
    const auto padded = slvx4820::test::binaryXmlBytes ("<SLVX4820State schemaVersion=\"2\"/>\0<<&\xff"sv);
    const auto xml = slvx4820::parseXmlStateBlob (padded.getData(), static_cast<int> (padded.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("schemaVersion"), "2");

    // A zero inside the document still cuts it short, which refuses it.
    const auto cut = slvx4820::test::binaryXmlBytes ("<SLVX4820State schemaVersion=\"2\">\0</SLVX4820State>"sv);
    EXPECT_EQ (slvx4820::parseXmlStateBlob (cut.getData(), static_cast<int> (cut.getSize())), nullptr);
}

TEST (StateBlob, AcceptsTheSizeCapAndRefusesOneByteMore)
{
    const auto atCap = blobOfSize (slvx4820::maxUntrustedXmlBytes);
    // Checks the builder before the reader: if its size were off by a byte, the two cases would no
    // longer sit on either side of the cap, which counts the header too.
    ASSERT_EQ (atCap.getSize(), static_cast<size_t> (slvx4820::maxUntrustedXmlBytes));
    EXPECT_NE (slvx4820::parseXmlStateBlob (atCap.getData(), static_cast<int> (atCap.getSize())), nullptr);

    const auto overCap = blobOfSize (slvx4820::maxUntrustedXmlBytes + 1);
    ASSERT_EQ (overCap.getSize(), static_cast<size_t> (slvx4820::maxUntrustedXmlBytes) + 1);
    EXPECT_EQ (slvx4820::parseXmlStateBlob (overCap.getData(), static_cast<int> (overCap.getSize())), nullptr);
}

struct BadBlob
{
    const char* name;
    juce::MemoryBlock bytes;
};

std::ostream& operator<< (std::ostream& out, const BadBlob& b) { return out << b.name; }

std::vector<BadBlob> badBlobs()
{
    const juce::String text ("<SLVX4820State schemaVersion=\"2\"/>");
    const auto length = static_cast<juce::uint32> (text.getNumBytesAsUTF8());

    auto wrongMagic = slvx4820::test::binaryXmlText (text, length);
    // Flipping one bit of the magic number leaves the length and the text valid, so the refusal
    // has to come from the magic number.
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;

    auto invalidUtf8 = slvx4820::test::binaryXmlText ("<A b=\"\xff\xfe\"/>", 9);
    auto randomBytes = juce::MemoryBlock (4096);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random (1234);

    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        randomBytes[i] = static_cast<char> (random());

    // The header announces 4000 bytes and the random data supplies them, so the length is
    // believable and the refusal has to come from the text.
    auto randomAfterHeader = slvx4820::test::binaryXmlText (juce::String(), 4000);
    randomAfterHeader.append (randomBytes.getData(), 4000);

    // The two oversized lengths test the bounds check. 0xffffffff is -1 when read as a signed int,
    // so a reader that compared signed values could take it for a length that fits.
    return {
        { "Empty", {} },
        { "HeaderOnly", slvx4820::test::binaryXmlText ({}, 0) },
        { "WrongMagic", wrongMagic },
        { "LengthZero", slvx4820::test::binaryXmlText (text, 0) },
        { "LengthPastTheEnd", slvx4820::test::binaryXmlText (text, length + 2) },
        { "LengthHuge", slvx4820::test::binaryXmlText (text, 0xffffffffu) },
        { "InvalidUtf8", invalidUtf8 },
        { "RandomBytes", randomBytes },
        { "RandomTextBehindAValidHeader", randomAfterHeader },
        { "NotXml", slvx4820::test::binaryXmlText ("hello", 5) },
        { "Truncated", slvx4820::test::binaryXmlText ("<SLVX4820State><PARAMETERS>", 27) },
        { "DocumentType", slvx4820::test::binaryXmlText ("<!DOCTYPE A [<!ENTITY e \"x\">]><A b=\"&e;\"/>", 41) },
    };
}

class RefusedStateBlob : public ::testing::TestWithParam<BadBlob>
{
};

TEST_P (RefusedStateBlob, GivesNoXml)
{
    const auto& bytes = GetParam().bytes;
    EXPECT_EQ (slvx4820::parseXmlStateBlob (bytes.getData(), static_cast<int> (bytes.getSize())), nullptr);
}

INSTANTIATE_TEST_SUITE_P (Blobs, RefusedStateBlob, ::testing::ValuesIn (badBlobs()),
                          [] (const auto& info) { return std::string (info.param.name); });

// The size has to be checked before the header is read: -1 and 0 leave no bytes to read although
// the pointer is valid, and 100 comes with no memory at all.
TEST (StateBlob, RefusesNullAndNegativeSizes)
{
    const auto block = slvx4820::test::binaryXmlText ("<A/>", 4);
    EXPECT_EQ (slvx4820::parseXmlStateBlob (nullptr, 100), nullptr);
    EXPECT_EQ (slvx4820::parseXmlStateBlob (block.getData(), -1), nullptr);
    EXPECT_EQ (slvx4820::parseXmlStateBlob (block.getData(), 0), nullptr);
}

//==============================================================================
TEST (UntrustedXml, RefusesADocumentTypeThatWouldReadAnotherFile)
{
    // A real file is used so that the entity would have something to read: if it were resolved,
    // the name attribute would hold the file's text.
    const auto secret = juce::File::createTempFile (".txt");
    secret.replaceWithText ("secret");
    const auto text = "<?xml version=\"1.0\"?>\n<!DOCTYPE SLVX4820Preset [<!ENTITY x SYSTEM \"" + secret.getFullPathName()
                    + "\">]>\n<SLVX4820Preset name=\"&x;\"/>";

    EXPECT_EQ (parseText (text), nullptr);
    EXPECT_EQ (parseText (text.replace ("DOCTYPE", "doctype")), nullptr);
    secret.deleteFile();
}

TEST (UntrustedXml, LimitsNestingDepth)
{
    // Builds elements inside one another with the outermost as level 1, so the two checks below
    // hit the last accepted level and the first refused one.
    const auto nested = [] (int depth)
    {
        return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
    };

    EXPECT_NE (parseText (nested (slvx4820::maxUntrustedXmlDepth)), nullptr);
    EXPECT_EQ (parseText (nested (slvx4820::maxUntrustedXmlDepth + 1)), nullptr);

    // Deep enough to overflow a host thread's stack inside the recursive parser.
    EXPECT_EQ (parseText (juce::String::repeatedString ("<a>", 300000)), nullptr);
}

TEST (UntrustedXml, CountsOnlyRealElementsTowardsTheDepth)
{
    // Siblings, self-closing tags, comments, processing instructions, CDATA and quoted '>'
    // or "/>" inside attribute values do not nest.
    juce::String text ("<?xml version=\"1.0\"?><root>");

    // Each round closes what it opens, so the real depth stays at two. A count that took the x, y
    // and z in the comment, CDATA and instruction for elements would gain three levels per round
    // and reach 600 by the end.
    for (int i = 0; i < 200; ++i)
        text << "<PARAM id=\"a>b\" value=\"/>\"/><!-- <x> --><![CDATA[<y>]]><?pi <z>?><c></c>";

    text << "</root>";

    auto xml = parseText (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 400); // 200 each of PARAM and c; the CDATA text is not kept
}

//==============================================================================
// JUCE's parser leaves a tag at the first character it cannot read there and reads on after it,
// so text that looks like an attribute value, a comment or CDATA inside a tag must not hide the
// elements behind it from the nesting limit.
struct HostileTagStart
{
    const char* name;
    const char* text;
};

std::ostream& operator<< (std::ostream& out, const HostileTagStart& t) { return out << t.name; }

// With StrayQuote, a scan that took the quote for the start of a value would search for its end
// through everything that follows and count none of the elements there. The comment, CDATA and
// instruction rows put the same quote behind a second less-than sign.
const HostileTagStart hostileTagStarts[] {
    { "StrayQuote", "<a \">" },
    { "StrayApostrophe", "<a '>" },
    { "CommentHoldingAQuote", "<a <!-- \" -->" },
    { "CdataHoldingAQuote", "<a <![CDATA[ \" ]]>" },
    { "InstructionHoldingAQuote", "<a <?x \"?>" },
    { "UnquotedValue", "<a x=>" },
    { "GapAfterTheLessThan", "< a \">" },
};

class NestingBehindAHostileTag : public ::testing::TestWithParam<HostileTagStart>
{
};

TEST_P (NestingBehindAHostileTag, IsRefusedUpToTheSizeLimit)
{
    const juce::String head = juce::String ("<SLVX4820State schemaVersion=\"2\"><PARAMETERS>") + GetParam().text;

    // A few levels past the limit, and about a MiB of them: far more than a thread's stack holds
    // when the parser recurses through them.
    for (const auto levels : { slvx4820::maxUntrustedXmlDepth + 1, (slvx4820::maxUntrustedXmlBytes - 100) / 3 })
    {
        // At three bytes per b element and under 100 for the head, the longer of these texts stays
        // within the size cap, so its refusal has to come from the content. The closed variant
        // adds four bytes per level and goes past the cap.
        const auto text = head + juce::String::repeatedString ("<b>", levels);
        EXPECT_EQ (parseText (text), nullptr) << levels << " levels";
        EXPECT_EQ (parseText (text + juce::String::repeatedString ("</b>", levels) + "</a></PARAMETERS></SLVX4820State>"),
                   nullptr) << levels << " levels, closed";
    }
}

INSTANTIATE_TEST_SUITE_P (Tags, NestingBehindAHostileTag, ::testing::ValuesIn (hostileTagStarts),
                          [] (const auto& info) { return std::string (info.param.name); });

struct Document
{
    const char* name;
    juce::String text;
};

std::ostream& operator<< (std::ostream& out, const Document& d) { return out << d.name; }

// The preset name holds characters the writer has to escape, both kinds of quotes, a line break,
// and letters of two and three UTF-8 bytes, so the parser has to undo JUCE's own escaping to
// match.
juce::String stateAsJuceWritesIt()
{
    juce::XmlElement root ("SLVX4820State");
    root.setAttribute ("schemaVersion", 2);
    root.setAttribute ("userPresetName", juce::String::fromUTF8 ("Vox & \"Bass\" <1> 'x' \xc3\xa9\xe4\xb8\xad\n"));
    auto* parameters = root.createNewChildElement ("PARAMETERS");

    for (int i = 0; i < 3; ++i)
    {
        auto* param = parameters->createNewChildElement ("PARAM");
        param->setAttribute ("id", "eq.band" + juce::String (i));
        param->setAttribute ("value", 0.25 * i);
    }

    root.createNewChildElement ("SnapshotA");
    return root.toString();
}

// Documents that both parsers must accept. DeepestAccepted places three self-closing elements
// inside the last permitted level: they sit one level deeper but do not count, as nothing can nest
// in them.
std::vector<Document> wellFormedDocuments()
{
    return {
        { "AsJuceWritesIt", stateAsJuceWritesIt() },
        { "QuotesBlanksAndNames", "<a x = 'it\"s' y=\"'\"\t\r\nz.1-_:w='3' ><b/><c ></c ></a>" },
        { "References", "<a v=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\">t &amp; &#x263a; u</a>" },
        { "CommentsInstructionsAndCdata",
          "<?xml version=\"1.0\"?>\n<!-- before --><?pi x?>\n<a><!-- <b> --><![CDATA[<c> \"]]><?pi <d>?><e/></a>" },
        { "CommentsAndInstructionsAfterTheRoot", "<a/> <!-- <b> --> <?pi <c>?>\n" },
        { "DeepestAccepted", juce::String::repeatedString ("<a>", slvx4820::maxUntrustedXmlDepth)
                                 + juce::String::repeatedString ("<b/>", 3) + juce::String::repeatedString ("</a>", slvx4820::maxUntrustedXmlDepth) },
    };
}

class WellFormedDocument : public ::testing::TestWithParam<Document>
{
};

// Text is not kept: no reader of the plug-in uses it.
void removeTextRecursively (juce::XmlElement& xml)
{
    // Removes text from the direct children only, hence the recursion into the elements that
    // remain.
    xml.deleteAllTextElements();

    for (auto* child : xml.getChildIterator())
        removeTextRecursively (*child);
}

TEST_P (WellFormedDocument, ParsesAsJuceParsesIt)
{
    // JUCE's parser supplies the expected tree, so the table needs no second description of a
    // document. It keeps text, which is removed before the comparison.
    const auto expected = juce::parseXML (GetParam().text);
    ASSERT_NE (expected, nullptr);
    removeTextRecursively (*expected);

    const auto xml = parseText (GetParam().text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->isEquivalentTo (expected.get(), false));
}

INSTANTIATE_TEST_SUITE_P (Documents, WellFormedDocument, ::testing::ValuesIn (wellFormedDocuments()),
                          [] (const auto& info) { return std::string (info.param.name); });

// Attribute and element names, numbered so that each sorts in front of the ones before it.
juce::String withDistinctNames (int count)
{
    juce::String attributes;

    // The counter drops before its first use, so the loop writes count - 1 attributes and the
    // root's own name makes up the total: a count of 3 gives root, n0001 and n0000. Padding to
    // four digits makes the order of the text match that of the numbers.
    for (int i = count - 1; --i >= 0;)
        attributes << " n" << juce::String (i).paddedLeft ('0', 4) << "=''";

    return "<root" + attributes + "/>";
}

juce::String withReferencesInAValue (int count)
{
    return "<a v=\"" + juce::String::repeatedString ("&#233;", count) + "\"/>";
}

// Several rows have an accepted counterpart above: the entity LT differs from lt by case alone,
// and elements or text after the root are refused where comments and instructions are not. A
// document type is refused even when it defines nothing. The last two rows go one past their
// limits.
std::vector<Document> malformedDocuments()
{
    return {
        { "MismatchedClosingTag", "<a><b></a></b>" },
        { "ClosingTagWithoutName", "<a></>" },
        { "UnterminatedComment", "<a><!-- </a>" },
        { "UnterminatedCdata", "<a><![CDATA[ </a>" },
        { "UnterminatedInstruction", "<a><? </a>" },
        { "UnterminatedTag", "<a x='1'" },
        { "UnterminatedValue", "<a x='1/>" },
        { "NoBlankBeforeAnAttribute", "<a x=\"1\"y=\"2\"/>" },
        { "NoEquals", "<a x \"1\"/>" },
        { "UnquotedValue", "<a x=1/>" },
        { "SlashWithoutGreaterThan", "<a / >" },
        { "TextBeforeTheRoot", "x<a/>" },
        { "DeclarationInContent", "<a><!ELEMENT b></a>" },
        { "CommentInATag", "<a <!-- c --> />" },
        { "NoRoot", "<!-- only a comment -->" },
        { "ElementsAfterTheRoot", "<a/> <b><c>" },
        { "TextAfterTheRoot", "<a/> b" },
        { "EntityNameInCapitals", "<a v=\"&LT;\"/>" },
        { "DocumentTypeWithoutEntities", "<!DOCTYPE a><a/>" },
        { "InternalEntity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a b=\"&e;\">&e;</a>" },
        { "UnknownEntity", "<a>&e;</a>" },
        { "TooManyNames", withDistinctNames (static_cast<int> (slvx4820::maxUntrustedXmlNames) + 1) },
        { "TooManyReferencesInAValue", withReferencesInAValue (static_cast<int> (slvx4820::maxUntrustedXmlReferencesPerValue) + 1) },
    };
}

class MalformedDocument : public ::testing::TestWithParam<Document>
{
};

TEST_P (MalformedDocument, IsRefused)
{
    EXPECT_EQ (parseText (GetParam().text), nullptr);
}

INSTANTIATE_TEST_SUITE_P (Documents, MalformedDocument, ::testing::ValuesIn (malformedDocuments()),
                          [] (const auto& info) { return std::string (info.param.name); });

// XML names may hold letters beyond ASCII (JUCE's own parser refuses them).
TEST (UntrustedXml, ReadsNamesWithLettersBeyondAscii)
{
    // JUCE's parser can't serve as the reference here, so the tag, the attribute name and the
    // value are compared directly.
    const auto xml = parseText (juce::String::fromUTF8 ("<a\xc3\xa9 b\xc3\xa9='\xe4\xb8\xad'/>"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String::fromUTF8 ("a\xc3\xa9"));
    EXPECT_EQ (xml->getStringAttribute (juce::String::fromUTF8 ("b\xc3\xa9")), juce::String::fromUTF8 ("\xe4\xb8\xad"));
}

TEST (UntrustedXml, AcceptsNamesAndReferencesUpToTheirLimits)
{
    EXPECT_NE (parseText (withDistinctNames (static_cast<int> (slvx4820::maxUntrustedXmlNames))), nullptr);
    EXPECT_NE (parseText (withReferencesInAValue (static_cast<int> (slvx4820::maxUntrustedXmlReferencesPerValue))), nullptr);

    // The limit holds for each value on its own.
    const auto references = juce::String::repeatedString ("&#233;", static_cast<int> (slvx4820::maxUntrustedXmlReferencesPerValue));
    // Both values are at the limit, so the element holds twice that number in total; a counter not
    // reset between values would refuse it.
    EXPECT_NE (parseText ("<a v=\"" + references + "\" w='" + references + "'/>"), nullptr);

    // Names that come again are no new names.
    EXPECT_NE (parseText ("<r>" + juce::String::repeatedString ("<p id='1' value='2'/>", 10000) + "</r>"), nullptr);
}

TEST (UntrustedXml, ReadsFilesUpToTheSizeCap)
{
    const auto file = juce::File::createTempFile (".xml");
    const juce::String head ("<SLVX4820Preset pad=\"");
    const juce::String tail ("\"/>");

    // Pads the attribute to the wanted file size, at one byte per character, and returns the size
    // found on disk, so the asserts would notice if writing had changed it.
    const auto writeOfSize = [&] (int size)
    {
        file.replaceWithText (head + juce::String::repeatedString ("x", size - head.length() - tail.length()) + tail);
        return file.getSize();
    };

    ASSERT_EQ (writeOfSize (slvx4820::maxUntrustedXmlBytes), slvx4820::maxUntrustedXmlBytes);
    EXPECT_NE (slvx4820::parseUntrustedXmlFile (file), nullptr);

    ASSERT_EQ (writeOfSize (slvx4820::maxUntrustedXmlBytes + 1), slvx4820::maxUntrustedXmlBytes + 1);
    EXPECT_EQ (slvx4820::parseUntrustedXmlFile (file), nullptr);

    // Leaves a path without a file for the next check and frees the name for mkfifo, which fails
    // on an existing path.
    file.deleteFile();
    EXPECT_EQ (slvx4820::parseUntrustedXmlFile (file), nullptr);

    // A named pipe is refused without being opened (opening it would wait for a writer).
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (slvx4820::parseUntrustedXmlFile (file), nullptr);
    file.deleteFile();
    EXPECT_EQ (slvx4820::parseUntrustedXmlFile (juce::File::getSpecialLocation (juce::File::tempDirectory)), nullptr);
}

//==============================================================================
struct FileContent
{
    const char* name;
    std::vector<unsigned char> bytes;
    // True when the b attribute must be readable as 1; false when the reader must return null.
    bool holdsADocument;
};

std::ostream& operator<< (std::ostream& out, const FileContent& c) { return out << c.name; }

// Takes the left side by value, so the shared marks stay unchanged while table rows join them with
// a document.
std::vector<unsigned char> operator+ (std::vector<unsigned char> head, const std::vector<unsigned char>& tail)
{
    head.insert (head.end(), tail.begin(), tail.end());
    return head;
}

// Puts a zero byte behind every character, which is right for ASCII only: a less-than sign becomes
// 3c 00. No terminator is added, so the result is twice as long as the text.
std::vector<unsigned char> utf16LittleEndian (const char* ascii)
{
    std::vector<unsigned char> bytes;

    for (const auto* c = ascii; *c != 0; ++c)
        bytes.insert (bytes.end(), { static_cast<unsigned char> (*c), 0 });

    return bytes;
}

const std::vector<unsigned char> utf8Mark { 0xef, 0xbb, 0xbf };
const std::vector<unsigned char> utf16LittleEndianMark { 0xff, 0xfe };
const std::vector<unsigned char> utf16BigEndianMark { 0xfe, 0xff };
const char* const smallDocument = "<a b=\"1\"/>";

std::vector<FileContent> fileContents()
{
    const std::vector<unsigned char> utf8Document (smallDocument, smallDocument + std::strlen (smallDocument));

    // UTF-8 is accepted with or without its mark, UTF-16 in neither form. The small document has
    // 10 bytes, so its UTF-16 form with a mark has 22, and 23 with the odd byte, which leaves half
    // a unit at the end for a decoder to trip over.
    return {
        { "Empty", {}, false },
        { "OneByte", { '<' }, false },
        { "Utf8MarkOnly", utf8Mark, false },
        { "Utf8MarkAndADocument", utf8Mark + utf8Document, true },
        { "Utf8MarkTwice", utf8Mark + utf8Mark, false },
        { "Utf16MarkOnly", utf16LittleEndianMark, false },
        { "Utf16BigEndianMarkAndAnOddByte", utf16BigEndianMark + std::vector<unsigned char> { '<' }, false },
        { "Utf16Document", utf16LittleEndianMark + utf16LittleEndian (smallDocument), false },
        { "Utf16DocumentAndAnOddByte", utf16LittleEndianMark + utf16LittleEndian (smallDocument) + std::vector<unsigned char> { 'x' }, false },
        { "Utf16DocumentWithoutAMark", utf16LittleEndian (smallDocument), false },
        { "Utf8Document", utf8Document, true },
    };
}

class UntrustedXmlFileContent : public ::testing::TestWithParam<FileContent>
{
};

// Every read stays inside the file's bytes: a decoder that looked one byte further shows as a
// fault under AddressSanitizer.
TEST_P (UntrustedXmlFileContent, IsDecodedWithinItsBytes)
{
    const auto file = juce::File::createTempFile (".xml");
    const auto& bytes = GetParam().bytes;

    // replaceWithData deletes the file when it is given no bytes.
    ASSERT_TRUE (bytes.empty() ? file.create().wasOk() : file.replaceWithData (bytes.data(), bytes.size()));
    // The exact size matters, because an added terminator or line end would hide a read past the
    // content.
    ASSERT_EQ (file.getSize(), static_cast<juce::int64> (bytes.size()));

    const auto xml = slvx4820::parseUntrustedXmlFile (file);
    // Deleted before the checks, because a failing ASSERT leaves the test at once and the file
    // would stay behind.
    file.deleteFile();

    if (GetParam().holdsADocument)
    {
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("b"), "1");
    }
    else
    {
        EXPECT_EQ (xml, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P (Files, UntrustedXmlFileContent, ::testing::ValuesIn (fileContents()),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
