#include "plugin/StateSanitiser.h"

#include "state/ProcessorStateFixture.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace
{

using slvx4820::test::ParameterTreeHost;
using slvx4820::test::ProcessorStateTest;

//==============================================================================
// Older states stored each EQ band's frequency as a choice index 0, 1 or 2. Each band: the
// value below which a stored number can be such an index, the frequency of each index, its
// default (what a tree that does not mention the band gives) and its lowest frequency, where a
// number below the range that is no index ends up once clamped.
struct LegacyBand
{
    const char* id;
    double belowHz;
    std::array<float, 3> indexHz;
    float defaultHz;
    float lowestHz;
};

const LegacyBand legacyBands[] = {
    { "eq.foundation.frequency", 30.0, { 30.0f, 70.0f, 130.0f }, 70.0f, 30.0f },
    { "eq.body.frequency", 200.0, { 220.0f, 470.0f, 700.0f }, 470.0f, 200.0f },
    { "eq.focus.frequency", 600.0, { 1200.0f, 2700.0f, 3700.0f }, 2700.0f, 600.0f },
    { "eq.air.frequency", 2000.0, { 8000.0f, 10000.0f, 12000.0f }, 10000.0f, 2000.0f },
};

// What a stored number is taken for.
enum class Reading
{
    index0,
    index1,
    index2,
    noIndex,     // below the band's range but not within 0.001 of 0, 1 or 2: clamped
    bandLimit    // the band's own "below" value, stored as it stands
};

struct StoredNumber
{
    const char* name;
    juce::var stored; // void for the band's limit
    Reading reading;
};

const StoredNumber storedNumbers[] = {
    { "Index0", 0.0, Reading::index0 },
    { "Index1", 1.0, Reading::index1 },
    { "Index2", 2.0, Reading::index2 },
    { "Index1AsInt", 1, Reading::index1 },
    { "Index2AsText", "2.0", Reading::index2 },
    { "Index0AsTextWithBlanks", " 0 ", Reading::index0 },
    // The tolerance: at most 0.001 away from the index, on either side.
    { "OneThousandthAboveIndex0", 0.001, Reading::index0 },
    { "OneThousandthBelowIndex0", -0.001, Reading::index0 },
    { "OneThousandthAboveIndex0AsText", "0.001", Reading::index0 },
    { "JustAboveIndex1", 1.0009, Reading::index1 },
    { "JustBelowIndex1", 0.9991, Reading::index1 },
    { "JustAboveIndex2", 2.0009, Reading::index2 },
    { "JustBelowIndex2", 1.9991, Reading::index2 },
    { "PastTheToleranceAboveIndex0", 0.0011, Reading::noIndex },
    { "PastTheToleranceBelowIndex0", -0.0011, Reading::noIndex },
    { "PastTheToleranceAboveIndex1", 1.0011, Reading::noIndex },
    { "PastTheToleranceBelowIndex1", 0.9989, Reading::noIndex },
    { "PastTheToleranceAboveIndex2", 2.0011, Reading::noIndex },
    { "PastTheToleranceBelowIndex2", 1.9989, Reading::noIndex },
    // Halves are no index, whichever way they round.
    { "Half", 0.5, Reading::noIndex },
    { "OneAndAHalf", 1.5, Reading::noIndex },
    { "TwoAndAHalf", 2.5, Reading::noIndex },
    // Whole numbers that are no index.
    { "Three", 3.0, Reading::noIndex },
    { "MinusOne", -1.0, Reading::noIndex },
    // A frequency at the band's limit is a frequency.
    { "AtTheLimit", {}, Reading::bandLimit },
};

void PrintTo (const StoredNumber& number, std::ostream* os)
{
    *os << number.name;
}

juce::var storedFor (const StoredNumber& number, const LegacyBand& band)
{
    return number.reading == Reading::bandLimit ? juce::var (band.belowHz) : number.stored;
}

float expectedFor (const StoredNumber& number, const LegacyBand& band)
{
    switch (number.reading)
    {
        case Reading::index0: return band.indexHz[0];
        case Reading::index1: return band.indexHz[1];
        case Reading::index2: return band.indexHz[2];
        case Reading::noIndex: return band.lowestHz;
        case Reading::bandLimit: return static_cast<float> (band.belowHz);
    }

    return 0.0f;
}

juce::ValueTree treeWith (const char* id, const juce::var& value)
{
    juce::ValueTree tree ("PARAMETERS");
    tree.appendChild (juce::ValueTree ("PARAM").setProperty ("id", id, nullptr).setProperty ("value", value, nullptr), nullptr);
    return tree;
}

float valueOf (const juce::ValueTree& tree, const char* id)
{
    return static_cast<float> (tree.getChildWithProperty ("id", id).getProperty ("value"));
}

class LegacyEqFrequency : public ::testing::TestWithParam<StoredNumber>
{
protected:
    ParameterTreeHost host;
};

// Each stored number in each band, the other bands untouched.
TEST_P (LegacyEqFrequency, LandsOnTheBandsFrequency)
{
    const auto& number = GetParam();

    for (const auto& band : legacyBands)
    {
        SCOPED_TRACE (band.id);
        const auto result = slvx4820::sanitiseParameterState (host.apvts, treeWith (band.id, storedFor (number, band)));

        EXPECT_EQ (valueOf (result, band.id), expectedFor (number, band));

        for (const auto& other : legacyBands)
            if (&other != &band)
                EXPECT_EQ (valueOf (result, other.id), other.defaultHz) << other.id;
    }
}

INSTANTIATE_TEST_SUITE_P (Stored, LegacyEqFrequency, ::testing::ValuesIn (storedNumbers),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// The same migration on every way a parameter tree enters from a host: the current parameters
// of a state, a snapshot of it, and an older state that is only a parameter tree. Each old
// state stored its indices as "1.0".
class LegacyEqFrequencyInHostState : public ProcessorStateTest
{
protected:
    static juce::String parametersWithIndex (int index)
    {
        juce::String text ("<PARAMETERS>");

        for (const auto& band : legacyBands)
            text << "<PARAM id=\"" << band.id << "\" value=\"" << index << ".0\"/>";

        return text + "</PARAMETERS>";
    }

    void expectBandsAtIndex (int index)
    {
        for (const auto& band : legacyBands)
            EXPECT_EQ (plain (proc, band.id), band.indexHz[static_cast<size_t> (index)]) << band.id << " index " << index;
    }
};

TEST_F (LegacyEqFrequencyInHostState, EveryIndexOfEveryBandLandsOnItsFrequency)
{
    for (int index = 0; index < 3; ++index)
    {
        // The live parameters of a state, and its snapshot B.
        const auto otherIndex = (index + 1) % 3;
        setState (proc, wrap ("<SLVX4820State schemaVersion=\"1\" snapshotAActive=\"1\">" + parametersWithIndex (index)
                              + "<SnapshotA/><SnapshotB>" + parametersWithIndex (otherIndex) + "</SnapshotB></SLVX4820State>"));
        expectBandsAtIndex (index);

        // The snapshot holds the migrated tree, as the next saved state shows.
        const auto saved = stateXml (proc);
        ASSERT_NE (saved, nullptr);
        const auto* snapshotB = saved->getChildByName ("SnapshotB");
        ASSERT_NE (snapshotB, nullptr);
        const auto* snapshotParameters = snapshotB->getChildByName ("PARAMETERS");
        ASSERT_NE (snapshotParameters, nullptr);

        for (const auto& band : legacyBands)
        {
            const auto* param = snapshotParameters->getChildByAttribute ("id", band.id);
            ASSERT_NE (param, nullptr) << band.id;
            EXPECT_EQ (static_cast<float> (param->getDoubleAttribute ("value")), band.indexHz[static_cast<size_t> (otherIndex)])
                << "saved snapshot B, " << band.id << " index " << otherIndex;
        }

        proc.toggleAB();
        expectBandsAtIndex (otherIndex);

        // An older state that is only a parameter tree.
        setState (proc, wrap (parametersWithIndex (index)));
        expectBandsAtIndex (index);
    }
}

} // namespace
