// Host state whose bytes are not UTF-8, through the SELVANE.vst3 bundle as a host opens a project:
// every form that RFC 3629 does not allow, in a tag, an attribute value, text and after the
// root element of a real state, and the two documents that once hung and crashed the plug-in.
// Each is refused: no setting moves (the host bypass in the client's trailer included), audio
// stays finite and a save afterwards restores. The same bytes with well-formed UTF-8 in place
// of the fault restore the state as it is.
#include "host_state/HostStateFixture.h"
#include "support/BinaryXmlText.h"
#include "support/InvalidUtf8.h"

#include <string>

namespace
{

using namespace slvx4820::test;

class Utf8StateThroughVst3 : public HostStateFixture, public ::testing::WithParamInterface<Utf8Case>
{
protected:
    /** A component state with this text as the processor's part, and a trailer with the host
        bypass on. */
    static juce::MemoryBlock componentStateWith (const std::string& document)
    {
        return withTrailer (binaryXmlBytes (document), clientPrivateData (true));
    }
};

TEST_P (Utf8StateThroughVst3, IsRefusedUnlessItIsUtf8)
{
    randomiseSound (31);
    settledValues();
    const auto otherSound = textOfPluginPart (pluginPartOf (componentStateOf (saveState())));
    ASSERT_NE (otherSound.find ("<PARAMETERS>"), std::string::npos);

    randomiseSound (32);
    ASSERT_EQ (plugin().getBypassParameter()->getValue(), 0.0f);
    settledValues();
    const auto start = saveState();

    std::vector<float> expected;

    if (GetParam().valid)
    {
        restoreState (hostStateWith (componentStateWith (otherSound)));
        expected = hostedValues();
    }

    restoreState (start);
    const auto before = hostedValues();
    ASSERT_NE (before, expected);

    restoreState (hostStateWith (componentStateWith (GetParam().make (otherSound))));
    const auto after = hostedValues();

    if (GetParam().valid)
        EXPECT_EQ (after, expected) << "read as the state without the sample";
    else
        EXPECT_EQ (after, before) << "refused, nothing changed, the host bypass included";

    expectAudioFinite();

    // A save now restores into a fresh instance, which then saves the same state.
    const auto saved = componentStateOf (saveState());
    reloadInstance();
    restoreState (hostStateWith (saved));
    EXPECT_EQ (componentStateOf (saveState()), saved);
}

INSTANTIATE_TEST_SUITE_P (States, Utf8StateThroughVst3, ::testing::ValuesIn (utf8Cases ("<SLVX4820State schemaVersion=\"2\">", "</SLVX4820State>")),
                          [] (const auto& info) { return info.param.name; });

} // namespace
