#pragma once

// Byte sequences that RFC 3629 does not allow in UTF-8, the places in a document where the
// tables of hostile host states and preset files put them, and two documents that once hung or
// crashed the plug-in through such forms.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace slvx4820::test
{

struct Utf8Sample
{
    const char* name;
    std::string bytes;
};

/** Every kind of sequence that is not UTF-8: overlong forms of '<' at each length, surrogates,
    a code point past U+10FFFF, leads of the old 5- and 6-byte forms, a continuation byte on its
    own and a sequence cut short (whatever follows it is no continuation byte). */
inline std::vector<Utf8Sample> invalidUtf8Forms()
{
    return {
        { "OverlongTwoBytes", "\xc0\xbc" },
        { "OverlongThreeBytes", "\xe0\x80\xbc" },
        { "OverlongFourBytes", "\xf0\x80\x80\xbc" },
        { "HighSurrogate", "\xed\xa0\x80" },
        { "LowSurrogate", "\xed\xbf\xbf" },
        { "BeyondU10FFFF", "\xf4\x90\x80\x80" },
        { "FiveByteLead", "\xf8\x88\x80\x80\x80" },
        { "SixByteLead", "\xfc\x84\x80\x80\x80\x80" },
        { "LoneContinuationByte", "\x80" },
        { "CutShort", "\xe2\x82" },
    };
}

/** UTF-8 of each length, up to the last code point: accepted wherever the forms above are not. */
inline std::vector<Utf8Sample> validUtf8Forms()
{
    return {
        { "TwoBytes", "\xc3\xa9" },
        { "ThreeBytes", "\xe2\x82\xac" },
        { "FourBytes", "\xf0\x9f\x8e\xb8" },
        { "LastCodePoint", "\xf4\x8f\xbf\xbf" },
    };
}

/** Letters of two and three bytes, which XML names may hold as well. */
inline std::vector<Utf8Sample> validUtf8NameLetters()
{
    return {
        { "TwoBytes", "\xc3\xa9" },
        { "ThreeBytes", "\xe4\xb8\xad" },
    };
}

/** Where a sample goes in a document of the plug-in, which holds "<PARAMETERS>": into an element
    name, an attribute value, text, and a comment after the root element. With a valid sample
    (a letter, for a name) the document still reads as before: the state and preset readers
    ignore all four. */
struct Utf8Place
{
    const char* name;
    std::string (*insert) (const std::string& document, const std::string& sample);
    bool inAName = false;

    std::vector<Utf8Sample> validSamples() const { return inAName ? validUtf8NameLetters() : validUtf8Forms(); }
};

inline std::string replacedOnce (std::string document, const std::string& anchor, const std::string& replacement)
{
    const auto at = document.find (anchor);

    if (at != std::string::npos)
        document.replace (at, anchor.size(), replacement);

    return document;
}

inline std::vector<Utf8Place> utf8Places()
{
    return {
        { "InATag", [] (const std::string& d, const std::string& s) { return replacedOnce (d, "<PARAMETERS>", "<PARAMETERS><x" + s + "/>"); }, true },
        { "InAnAttributeValue", [] (const std::string& d, const std::string& s) { return replacedOnce (d, "<PARAMETERS>", "<PARAMETERS note=\"" + s + "\">"); } },
        { "InText", [] (const std::string& d, const std::string& s) { return replacedOnce (d, "<PARAMETERS>", "<PARAMETERS>" + s); } },
        { "AfterTheRootElement", [] (const std::string& d, const std::string& s) { return d + "<!--" + s + "-->"; } },
    };
}

/** 17 bytes that once hung the plug-in (26 as host state): an instruction whose overlong '?'
    a UTF-8 decoder that accepts overlong forms reads as its end, followed by text. */
inline std::string overlongInstructionDocument()
{
    return std::string ("<r><?x") + "\xc0\xbf" + ">b?></r> ";
}

/** About 210 KB that once crashed the plug-in: 30,000 elements nested with overlong '<' and '>'
    inside the given root, then as many blanks as the overlong forms are longer than the
    characters they stand for (so that a reader counting the text by its decoded characters saw
    a complete, harmless document). */
inline std::string overlongNestingDocument (const std::string& rootStart, const std::string& rootEnd)
{
    constexpr int levels = 30000;
    std::string document (rootStart);

    for (int i = 0; i < levels; ++i)
        document += std::string ("\xc0\xbc") + "b" + "\xc0\xbe";

    document += rootEnd;
    document.append (2 * levels, ' ');
    return document;
}

/** One document of a table: made from a real document of the plug-in, valid or not. */
struct Utf8Case
{
    std::string name;
    std::function<std::string (const std::string& document)> make;
    bool valid;
};

inline std::ostream& operator<< (std::ostream& out, const Utf8Case& c) { return out << c.name; }

/** Every invalid form and every valid sample in each place, then the two documents that once
    hung and crashed the plug-in, made with the given root element's start and end tags. */
inline std::vector<Utf8Case> utf8Cases (const std::string& rootStart, const std::string& rootEnd)
{
    std::vector<Utf8Case> cases;

    for (const auto& place : utf8Places())
    {
        const auto insert = place.insert;

        for (const auto& [samples, valid] : { std::pair (invalidUtf8Forms(), false), std::pair (place.validSamples(), true) })
            for (const auto& sample : samples)
                cases.push_back ({ std::string (valid ? "Valid" : "") + sample.name + place.name,
                                   [insert, bytes = sample.bytes] (const std::string& document) { return insert (document, bytes); },
                                   valid });
    }

    cases.push_back ({ "OverlongInstructionThatHung", [] (const std::string&) { return overlongInstructionDocument(); }, false });
    cases.push_back ({ "OverlongNestingThatCrashed", [rootStart, rootEnd] (const std::string&)
                       { return overlongNestingDocument (rootStart, rootEnd); },
                       false });
    return cases;
}

} // namespace slvx4820::test
