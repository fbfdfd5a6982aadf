// How the plug-in's build of JUCE's VST3 client reads a host state, through the SELVANE.vst3
// bundle: the host bypass in its trailer follows the processor's part of the state (a state
// the processor refuses moves nothing, not even the host bypass), and it reads no more than
// slvx4820::maxHostStateBytes from the host's stream, refusing a longer state at once.
#include "host_state/HostStateFixture.h"
#include "plugin/ClientPrivateData.h"
#include "support/BinaryXmlText.h"
#include "support/InvalidUtf8.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace
{

using namespace slvx4820::test;

/** The host bypass stored in a component state's trailer. */
bool bypassIn (const juce::MemoryBlock& componentState)
{
    const auto* bytes = static_cast<const char*> (componentState.getData());
    const auto size = componentState.getSize();
    const auto privateSize = static_cast<size_t> (juce::ByteOrder::littleEndianInt64 (bytes + size - clientMarkerBytes - 8));
    return slvx4820::readClientBypass (bytes + size - clientMarkerBytes - 8 - privateSize, privateSize);
}

//==============================================================================
struct TrailerCase
{
    const char* name;

    /** The processor's part, made from the processor's part of a real state of another sound. */
    std::function<juce::MemoryBlock (const juce::MemoryBlock& otherSound)> pluginPart;

    bool accepted;
};

std::ostream& operator<< (std::ostream& out, const TrailerCase& c) { return out << c.name; }

std::vector<TrailerCase> trailerCases()
{
    const auto withText = [] (std::function<std::string (std::string)> change)
    {
        return [change] (const juce::MemoryBlock& otherSound) { return binaryXmlBytes (change (textOfPluginPart (otherSound))); };
    };

    return {
        { "Accepted", [] (const juce::MemoryBlock& otherSound) { return otherSound; }, true },
        { "NotXml", [] (const juce::MemoryBlock&) { return binaryXmlBytes ("this is not xml"); }, false },
        { "AnotherRootElement", [] (const juce::MemoryBlock&) { return binaryXmlBytes ("<Other schemaVersion=\"2\"/>"); }, false },
        { "UnsupportedSchema", withText ([] (std::string text) { return replacedOnce (text, "schemaVersion=\"2\"", "schemaVersion=\"3\""); }), false },
        { "InvalidUtf8", withText ([] (std::string text) { return replacedOnce (text, "<PARAMETERS>", "<PARAMETERS>\xc0\xbc"); }), false },
        { "OneByteOverTheSizeLimit", withText ([] (std::string text)
          {
              // Blanks before the root element's end fill the part (magic, length, text, zero) to the limit and one byte more.
              const auto fill = static_cast<size_t> (stateLimit + 1) - 9 - text.size();
              return replacedOnce (text, "<PARAMETERS>", std::string (fill, ' ') + "<PARAMETERS>");
          }),
          false },
        { "NoPartOfItsOwn", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); }, false },
    };
}

class HostBypassInTheTrailer : public HostStateFixture, public ::testing::WithParamInterface<TrailerCase>
{
};

TEST_P (HostBypassInTheTrailer, MovesOnlyWithAnAcceptedState)
{
    randomiseSound (51);
    settledValues();
    const auto otherSound = pluginPartOf (componentStateOf (saveState()));
    const auto pluginPart = GetParam().pluginPart (otherSound);

    if (GetParam().name == std::string ("OneByteOverTheSizeLimit"))
        ASSERT_EQ (pluginPart.getSize(), static_cast<size_t> (stateLimit) + 1);

    randomiseSound (52);

    for (const auto bypassBefore : { false, true })
    {
        SCOPED_TRACE (bypassBefore ? "host bypass on before" : "host bypass off before");
        plugin().getBypassParameter()->setValueNotifyingHost (bypassBefore ? 1.0f : 0.0f);
        const auto start = saveState();
        restoreState (start);
        const auto before = hostedValues();

        restoreState (hostStateWith (withTrailer (pluginPart, clientPrivateData (! bypassBefore))));

        const auto bypassAfter = plugin().getBypassParameter()->getValue() >= 0.5f;
        EXPECT_EQ (bypassAfter, GetParam().accepted ? ! bypassBefore : bypassBefore);

        if (! GetParam().accepted)
            EXPECT_EQ (hostedValues(), before) << "refused, nothing changed";

        restoreState (start);
    }
}

INSTANTIATE_TEST_SUITE_P (States, HostBypassInTheTrailer, ::testing::ValuesIn (trailerCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** A host's stream over a state that is never held whole (head bytes, one byte repeated, tail
    bytes), which counts the bytes read from it and tells its size only when it is to. */
class PatternStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    PatternStream (std::string headBytes, char fill, juce::int64 fillCount, std::string tailBytes, bool tellsItsSize)
        : head (std::move (headBytes)), fillByte (fill), fillBytes (fillCount), tail (std::move (tailBytes)), tellsSize (tellsItsSize)
    {
    }

    juce::int64 size() const noexcept { return static_cast<juce::int64> (head.size()) + fillBytes + static_cast<juce::int64> (tail.size()); }
    juce::int64 bytesReadSoFar() const noexcept { return bytesRead; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;

        if (iidEqual (iid, Steinberg::FUnknown::iid) || iidEqual (iid, Steinberg::IBStream::iid))
            return found (static_cast<Steinberg::IBStream*> (this), object);

        if (tellsSize && iidEqual (iid, Steinberg::ISizeableStream::iid))
            return found (static_cast<Steinberg::ISizeableStream*> (this), object);

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // It lives on the test's stack; references are only counted.
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto count = std::clamp<juce::int64> (numBytes, 0, size() - position);
        auto* out = static_cast<char*> (buffer);

        for (juce::int64 i = 0; i < count; ++i)
            out[i] = byteAt (position + i);

        position += count;
        bytesRead += count;

        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<Steinberg::int32> (count);

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32*) override { return Steinberg::kNotImplemented; }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? size() : 0;
        position = std::clamp<juce::int64> (base + pos, 0, size());

        if (result != nullptr)
            *result = position;

        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        *pos = position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& streamSize) override
    {
        streamSize = size();
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

private:
    template <typename Interface>
    Steinberg::tresult found (Interface* face, void** object)
    {
        addRef();
        *object = face;
        return Steinberg::kResultOk;
    }

    char byteAt (juce::int64 at) const
    {
        const auto headSize = static_cast<juce::int64> (head.size());

        if (at < headSize)
            return head[static_cast<size_t> (at)];

        if (at < headSize + fillBytes)
            return fillByte;

        return tail[static_cast<size_t> (at - headSize - fillBytes)];
    }

    std::string head;
    char fillByte;
    juce::int64 fillBytes;
    std::string tail;
    bool tellsSize;
    juce::int64 position = 0, bytesRead = 0;
    Steinberg::uint32 references = 1;
};

std::string bytesOf (const juce::MemoryOutputStream& out)
{
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

/** A component state of exactly `total` bytes: the processor's part, then the client's trailer
    with the host bypass on, whose private data also holds a text property "Pad" long enough to
    fill the state (the client's reader steps over it by its length). */
PatternStream paddedComponentState (const juce::MemoryBlock& pluginPart, juce::int64 total, bool tellsItsSize)
{
    constexpr auto stringMarker = 5; // juce::var's binary form of a text

    for (juce::int64 padBytes = total;;)
    {
        juce::MemoryOutputStream head;
        head << pluginPart;
        head.writeInt64 (0);
        const auto privateDataStart = head.getDataSize();
        head.writeString (clientMarker);
        head.writeCompressedInt (2);
        head.writeString ("Bypass");
        juce::var (true).writeToStream (head);
        head.writeString ("Pad");
        head.writeCompressedInt (static_cast<int> (padBytes + 2)); // the marker, the text and its zero
        head.writeByte (stringMarker);

        const std::string privateDataTail ({ '\0', '\0' }); // the text's zero; no child trees
        const auto privateDataSize = static_cast<juce::int64> (head.getDataSize() - privateDataStart) + padBytes
                                   + static_cast<juce::int64> (privateDataTail.size());

        juce::MemoryOutputStream tail;
        tail.write (privateDataTail.data(), privateDataTail.size());
        tail.writeInt64 (privateDataSize);
        tail << clientMarker;

        const auto fixed = static_cast<juce::int64> (head.getDataSize() + tail.getDataSize());

        // The length of the pad's size field depends on the pad: settle both.
        if (fixed + padBytes == total)
            return { bytesOf (head), 'x', padBytes, bytesOf (tail), tellsItsSize };

        padBytes = total - fixed;
    }
}

struct StreamedState
{
    const char* name;
    juce::int64 bytes;
    bool tellsItsSize;
};

std::ostream& operator<< (std::ostream& out, const StreamedState& s) { return out << s.name; }

constexpr auto readLimit = static_cast<juce::int64> (slvx4820::maxHostStateBytes);
constexpr juce::int64 mebibyte = 1024 * 1024;

const StreamedState streamedStates[] {
    { "AtTheReadLimit", readLimit, true },
    { "AtTheReadLimitOfUnknownSize", readLimit, false },
    { "OneByteOver", readLimit + 1, true },
    { "OneByteOverOfUnknownSize", readLimit + 1, false },
    { "NinetySixMebibytes", 96 * mebibyte, true },
    { "NinetySixMebibytesOfUnknownSize", 96 * mebibyte, false },
    { "TwoHundredMebibytes", 200 * mebibyte, true },
};

class StateFromTheHostsStream : public HostStateFixture, public ::testing::WithParamInterface<StreamedState>
{
};

// The stream goes straight to the component, as a host hands it over.
TEST_P (StateFromTheHostsStream, IsReadUpToTheLimitAndRefusedPastIt)
{
    ASSERT_LE (slvx4820::maxUntrustedXmlBytes + 64, readLimit) << "room for the largest processor's part and a trailer";

    randomiseSound (61);
    settledValues();
    const auto otherSound = pluginPartOf (componentStateOf (saveState()));

    randomiseSound (62);
    settledValues();
    ASSERT_FALSE (bypassIn (componentStateOf (saveState())));
    const auto before = componentStateOf (saveState());

    auto* component = static_cast<Steinberg::Vst::IComponent*> (plugin().getPlatformSpecificData());
    ASSERT_NE (component, nullptr);

    auto stream = paddedComponentState (otherSound, GetParam().bytes, GetParam().tellsItsSize);
    ASSERT_EQ (stream.size(), GetParam().bytes);
    const auto result = component->setState (&stream);

    EXPECT_LE (stream.bytesReadSoFar(), readLimit + 1);
    const auto after = componentStateOf (saveState());

    if (GetParam().bytes <= readLimit)
    {
        EXPECT_EQ (result, Steinberg::kResultTrue);
        EXPECT_EQ (pluginPartOf (after), otherSound);
        EXPECT_TRUE (bypassIn (after));
    }
    else
    {
        EXPECT_EQ (result, Steinberg::kResultFalse);
        EXPECT_EQ (after, before) << "refused, nothing changed";
    }
}

INSTANTIATE_TEST_SUITE_P (Streams, StateFromTheHostsStream, ::testing::ValuesIn (streamedStates),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
