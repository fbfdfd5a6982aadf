// Hostile host state through the SELVANE.vst3 bundle, loaded by JUCE's VST3 hosting the way a
// host opens a project: the plug-in's part of the state shaped to slip past the XML nesting limit
// or to make the state reader slow, at a small size and at the size limit, and the VST3 client's
// trailer with a private-data size or private data that does not fit. For every row: nothing
// crashes, a refused state leaves every setting as it was, an accepted one gives what its clean
// equivalent gives, audio still processes, and a save afterwards gives a state that restores.
#include "host_state/HostStateFixture.h"
#include "support/BinaryXmlText.h"

#include <functional>
#include <optional>

namespace
{

using namespace slvx4820::test;

constexpr int smallState = 64 * 1024;

// copyXmlToBinary's magic number, text length and the zero byte behind the text.
constexpr int binaryXmlOverhead = 9;

/** head, unit repeated and tail, with blanks before the tail so that the plug-in's part is
    exactly `bytes` long. */
juce::MemoryBlock repeatedToSize (const juce::String& head, const juce::String& unit, const juce::String& tail, int bytes)
{
    const auto room = bytes - binaryXmlOverhead - static_cast<int> (head.getNumBytesAsUTF8() + tail.getNumBytesAsUTF8());
    const auto unitBytes = static_cast<int> (unit.getNumBytesAsUTF8());
    const auto count = room / unitBytes;

    auto block = binaryXmlText (head + juce::String::repeatedString (unit, count)
                            + juce::String::repeatedString (" ", room - count * unitBytes) + tail);
    jassert (static_cast<int> (block.getSize()) == bytes);
    return block;
}

/** A tree of `levels` nested trees in the client's private data, with the bypass on the outer one. */
juce::MemoryBlock deeplyNestedPrivateData (int levels)
{
    juce::MemoryOutputStream out;
    out.writeString (clientMarker);
    out.writeCompressedInt (1);
    out.writeString ("Bypass");
    juce::var (true).writeToStream (out);

    for (int i = 0; i < levels; ++i)
    {
        out.writeCompressedInt (1); // one child...
        out.writeString ("a");      // ...of type a
        out.writeCompressedInt (0); // without properties
    }

    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

/** Private data whose tree claims two billion children, or a property of two billion elements. */
juce::MemoryBlock privateDataClaiming (bool children)
{
    juce::MemoryOutputStream out;
    out.writeString (clientMarker);
    out.writeCompressedInt (children ? 1 : 2);
    out.writeString ("Bypass");
    juce::var (true).writeToStream (out);

    if (! children)
    {
        out.writeString ("List");
        out.writeCompressedInt (6); // the value's length: the marker and the count
        out.writeByte (7);          // an array...
        out.writeCompressedInt (0x7fffffff);
    }

    out.writeCompressedInt (children ? 0x7fffffff : 0);
    return out.getMemoryBlock();
}

//==============================================================================
using MakeState = std::function<juce::MemoryBlock (const juce::MemoryBlock& otherSound)>;

struct HostileState
{
    juce::String name;

    /** The component state the host hands over; otherSound is a real one of another sound. */
    MakeState state;

    /** A clean state that the hostile one must restore like; empty when it must be refused. */
    MakeState cleanEquivalent;
};

std::ostream& operator<< (std::ostream& out, const HostileState& s) { return out << s.name; }

const juce::String stateHead ("<SLVX4820State schemaVersion=\"2\"><PARAMETERS>");
const juce::String stateTail ("</PARAMETERS></SLVX4820State>");

// The host bypass is on before every restore, and the trailers of the plug-in's hostile parts
// keep it on: JUCE's client applies a valid trailer before the plug-in reads its part.
MakeState pluginPartWithTrailer (std::function<juce::MemoryBlock()> pluginPart)
{
    return [pluginPart] (const juce::MemoryBlock&) { return withTrailer (pluginPart(), clientPrivateData (true)); };
}

MakeState otherSoundWith (const juce::MemoryBlock& privateData, std::optional<juce::int64> sizeChange = {})
{
    return [privateData, sizeChange] (const juce::MemoryBlock& otherSound)
    {
        const auto size = static_cast<juce::int64> (privateData.getSize()) + sizeChange.value_or (0);
        return withTrailer (pluginPartOf (otherSound), privateData, static_cast<juce::uint64> (size));
    };
}

std::vector<HostileState> hostileStates()
{
    std::vector<HostileState> rows;

    const auto emptyParameters = pluginPartWithTrailer ([] { return binaryXmlText (stateHead + stateTail); });

    // Elements behind a tag that JUCE's parser leaves early: 10,000 levels, and the size limit
    // filled with them.
    const std::pair<const char*, const char*> tagStarts[] { { "StrayQuote", "<a \">" },
                                                            { "StrayApostrophe", "<a '>" },
                                                            { "CommentInTheTag", "<a <!-- \" -->" },
                                                            { "CdataInTheTag", "<a <![CDATA[ ' ]]>" } };

    for (const auto& [name, tagStart] : tagStarts)
    {
        const auto head = stateHead + tagStart;
        rows.push_back ({ juce::String ("NestingBehind") + name + "TenThousandLevels",
                          pluginPartWithTrailer ([head] { return binaryXmlText (head + juce::String::repeatedString ("<b>", 10000)); }), {} });
        rows.push_back ({ juce::String ("NestingBehind") + name + "AtTheLimit",
                          pluginPartWithTrailer ([head] { return repeatedToSize (head, "<b>", {}, stateLimit); }), {} });
    }

    // Text between every two elements, which the state reader removes before it builds a tree;
    // with single-quoted attributes and CDATA the state stays well formed, with a comment in each
    // tag it does not.
    const std::tuple<const char*, const char*, bool> textRuns[] { { "TextBetweenElements", "x<a/>", true },
                                                                  { "TextAndApostrophes", "x<a b='1'/>", true },
                                                                  { "TextAndCdata", "x<![CDATA[y]]><a/>", true },
                                                                  { "TextAndCommentsInTheTags", "x<a <!-- ' --> />", false } };

    for (const auto& [name, unit, wellFormed] : textRuns)
    {
        for (const auto size : { smallState, stateLimit })
        {
            const juce::String unitText (unit);
            rows.push_back ({ juce::String (name) + (size == stateLimit ? "AtTheLimit" : "Small"),
                              pluginPartWithTrailer ([unitText, size] { return repeatedToSize (stateHead, unitText, stateTail, size); }),
                              wellFormed ? emptyParameters : MakeState() });
        }
    }

    rows.push_back ({ "ByteOrderMarkOnly", pluginPartWithTrailer ([] { return binaryXmlText (juce::String::fromUTF8 ("\xef\xbb\xbf")); }), {} });

    // The client's trailer: in a 64-byte state a size that wraps the client's arithmetic around,
    // and sizes that do not fit, with a bypass that must not be applied.
    rows.push_back ({ "PrivateSizeThatWrapsAround", [] (const juce::MemoryBlock&)
                      {
                          juce::MemoryOutputStream out;
                          out.writeRepeatedByte ('x', 64 - sizeof (juce::uint64) - clientMarkerBytes);
                          out.writeInt64 (-100);
                          out << clientMarker;
                          return out.getMemoryBlock();
                      },
                      {} });
    rows.push_back ({ "PrivateSizeAHundredBytesTooLarge", otherSoundWith (clientPrivateData (false), 100), {} });
    rows.push_back ({ "PrivateSizeOfTheWholeState", [] (const juce::MemoryBlock& otherSound)
                      { return withTrailer (pluginPartOf (otherSound), clientPrivateData (false), otherSound.getSize()); },
                      {} });

    // Private data that JUCE's own reader would follow into deep recursion or huge allocations:
    // the state is read, with the bypass it holds.
    const auto otherSoundBypassed = otherSoundWith (clientPrivateData (true));
    rows.push_back ({ "PrivateDataNestedAMebibyteDeep", otherSoundWith (deeplyNestedPrivateData (stateLimit / 4)), otherSoundBypassed });
    rows.push_back ({ "PrivateDataClaimingTwoBillionChildren", otherSoundWith (privateDataClaiming (true)), otherSoundBypassed });
    rows.push_back ({ "PrivateDataClaimingTwoBillionElements", otherSoundWith (privateDataClaiming (false)), otherSoundBypassed });

    // And a valid state without the trailer, as older versions of the client wrote it: the bypass
    // stays as it was.
    rows.push_back ({ "ValidStateWithoutTrailer", [] (const juce::MemoryBlock& otherSound) { return pluginPartOf (otherSound); },
                      otherSoundBypassed });

    return rows;
}

//==============================================================================
class HostileStateThroughVst3 : public HostStateFixture, public ::testing::WithParamInterface<HostileState>
{
};

TEST_P (HostileStateThroughVst3, IsRefusedOrReadWithoutHarm)
{
    const auto& row = GetParam();

    // A real state of another sound, for the rows that build on one.
    randomiseSound (21);
    settledValues();
    const auto otherSound = componentStateOf (saveState());
    ASSERT_GT (otherSound.getSize(), clientTrailerBytes);

    ASSERT_NE (plugin().getBypassParameter(), nullptr) << "the VST3 client adds its own bypass parameter";

    std::vector<float> expected;

    if (row.cleanEquivalent)
    {
        reloadInstance();
        restoreState (hostStateWith (row.cleanEquivalent (otherSound)));
        expected = hostedValues();
    }

    reloadInstance();
    randomiseSound (22);
    plugin().getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto before = settledValues();

    restoreState (hostStateWith (row.state (otherSound)));
    const auto after = hostedValues();

    if (row.cleanEquivalent)
        EXPECT_EQ (after, expected) << "read as its clean equivalent";
    else
        EXPECT_EQ (after, before) << "refused, nothing changed";

    expectAudioFinite();

    // What a save gives now is the plug-in's own state, and it restores to the same values.
    const auto saved = saveState();
    const auto pluginPart = pluginPartOf (componentStateOf (saved));
    const auto xml = slvx4820::parseXmlStateBlob (pluginPart.getData(), static_cast<int> (pluginPart.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("SLVX4820State"));

    reloadInstance();
    restoreState (saved);
    EXPECT_EQ (hostedValues(), after);
}

INSTANTIATE_TEST_SUITE_P (States, HostileStateThroughVst3, ::testing::ValuesIn (hostileStates()),
                          [] (const auto& info) { return info.param.name.toStdString(); });

} // namespace
