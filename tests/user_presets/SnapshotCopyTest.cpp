/*
 * Checks what A/B Copy carries to the other side, and how old EQ indices in a preset file are
 * read. Each copy case sets up a preset through the fixture's file helpers or a factory load, and
 * states the header it should give. The test then copies, looks at the saved state, changes the
 * side being edited and switches over to compare header and sound. It does so from A and then from
 * B on the same processor, so the second round starts from what the first left behind.
 */
#include "user_presets/ProcessorInTemporaryHome.h"

#include <functional>
#include <string>

namespace
{

using slvx4820::test::ProcessorAccess;
using slvx4820::test::ProcessorInTemporaryHome;

class PresetHeaderOnBothSides : public ::testing::Test, public ProcessorInTemporaryHome
{
public:
    // Public, like loadPreset, because the set-up functions of the copy cases call it from outside
    // the class.
    juce::File writePreset (const juce::String& fileName, const juce::String& presetName, const juce::String& parameters) const
    {
        return writePresetFile (fileName, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SLVX4820Preset name=\"" + presetName
                                              + "\" schemaVersion=\"2\" pluginVersion=\"1.0.0\">" + parameters + "</SLVX4820Preset>");
    }

    void loadPreset (const juce::File& file)
    {
        juce::String error;
        // A failed assertion leaves only this function; the calling test goes on and has to notice
        // through its own checks.
        ASSERT_TRUE (proc.loadUserPreset (file, error)) << error;
    }
};

//==============================================================================
// What the preset header shows: the user preset's name, the factory preset's index, and
// whether each is modified.
struct Header
{
    juce::String userPresetName;
    // -1 when no factory preset is current, as after loading or saving a user preset.
    int factoryPresetIndex;
    bool userPresetModified;
    bool factoryPresetModified;

    static Header of (SLVX4820AudioProcessor& p)
    {
        return { p.getCurrentUserPresetName(), p.getCurrentFactoryPresetIndex(), p.isUserPresetDirty(), p.isFactoryPresetDirty() };
    }

    // A field added to the struct must be compared here and printed below, or a difference in it
    // would go unnoticed.
    bool operator== (const Header& other) const
    {
        return userPresetName == other.userPresetName && factoryPresetIndex == other.factoryPresetIndex
            && userPresetModified == other.userPresetModified && factoryPresetModified == other.factoryPresetModified;
    }
};

void PrintTo (const Header& h, std::ostream* os)
{
    *os << "{ \"" << h.userPresetName << "\", index " << h.factoryPresetIndex << ", user modified " << h.userPresetModified
        << ", factory modified " << h.factoryPresetModified << " }";
}

struct CopyCase
{
    const char* name;
    // Takes the base fixture because SnapshotCopy is declared later and itself needs this struct
    // as its parameter type.
    std::function<void (PresetHeaderOnBothSides&)> setUp;
    Header header;
};

std::ostream& operator<< (std::ostream& out, const CopyCase& c) { return out << c.name; }

class SnapshotCopy : public PresetHeaderOnBothSides, public ::testing::WithParamInterface<CopyCase>
{
};

const juce::String roomParameters ("<PARAMETERS><PARAM id=\"comp.makeupDb\" value=\"4.5\"/>"
                                   "<PARAM id=\"eq.body.frequency\" value=\"900\"/></PARAMETERS>");

std::vector<CopyCase> copyCases()
{
    // Changes a parameter that the room preset does not store, to mark whichever preset is current
    // as modified.
    const auto edit = [] (PresetHeaderOnBothSides& t)
    {
        t.proc.beginUndoTransaction ("Edit");
        ProcessorAccess::setPlain (t.proc, "sat.character", 61.5f);
    };

    // The file's name differs from the preset's: the header shows the preset's.
    const auto loadRoom = [] (PresetHeaderOnBothSides& t) { t.loadPreset (t.writePreset ("room-01", "Kick Room", roomParameters)); };

    const auto saveVocal = [] (PresetHeaderOnBothSides& t)
    {
        // Changed before saving, so the saved preset must show as unmodified. The second round
        // saves under the same name again, which has to succeed as well.
        ProcessorAccess::setPlain (t.proc, "comp.mix", 55.0f);
        juce::String error;
        ASSERT_TRUE (t.proc.saveUserPreset ("Vocal Take", error)) << error;
    };

    const auto loadFactory = [] (PresetHeaderOnBothSides& t) { ASSERT_TRUE (t.proc.loadFactoryPreset (12)); };

    // The combined cases capture by value, since the functions they call are locals that are gone
    // once the list is returned.
    return {
        { "LoadedUserPreset", loadRoom, { "Kick Room", -1, false, false } },
        { "ModifiedUserPreset", [=] (PresetHeaderOnBothSides& t) { loadRoom (t); edit (t); }, { "Kick Room", -1, true, false } },
        { "SavedUserPreset", saveVocal, { "Vocal Take", -1, false, false } },
        { "FactoryPreset", loadFactory, { "", 12, false, false } },
        { "ModifiedFactoryPreset", [=] (PresetHeaderOnBothSides& t) { loadFactory (t); edit (t); }, { "", 12, false, true } },
    };
}

// A/B Copy puts the sound and the whole header on the other side, from either side; the side
// being edited moves on, and a switch brings the copy back.
TEST_P (SnapshotCopy, CarriesTheSoundAndTheHeaderToTheOtherSide)
{
    const auto& c = GetParam();

    for (const auto fromA : { true, false })
    {
        SCOPED_TRACE (fromA ? "copy from A to B" : "copy from B to A");

        // In the second round this moves to B, which still holds the copy from the first, so the
        // set-up has to establish the whole header anew.
        if (proc.isSnapshotAActive() != fromA)
            proc.toggleAB();

        c.setUp (*this);
        // Also catches a failed assertion inside the set-up, which ends only the set-up function
        // and not this test.
        ASSERT_EQ (Header::of (proc), c.header) << "set-up";
        // Taken before the copy and before the factory preset below replaces this side's sound, so
        // it is the reference for the copy.
        const auto sound = allPlainValues (proc);

        proc.copyActiveSnapshotToInactive();

        // The copy is in the state a host saves, under the other side's name.
        const auto xml = stateXml (proc);
        ASSERT_NE (xml, nullptr);
        const auto* copy = xml->getChildByName (fromA ? "SnapshotB" : "SnapshotA");
        ASSERT_NE (copy, nullptr);
        EXPECT_EQ (copy->getStringAttribute ("userPresetName"), c.header.userPresetName);
        EXPECT_EQ (copy->getIntAttribute ("factoryPresetIndex"), c.header.factoryPresetIndex);
        // The saved state has one flag for both kinds of preset. A modified user preset therefore
        // sets factoryPresetDirty to true although its factory index is -1.
        EXPECT_EQ (copy->getBoolAttribute ("factoryPresetDirty"), c.header.userPresetModified || c.header.factoryPresetModified);

        // Moving on with this side leaves the copy alone.
        ASSERT_TRUE (proc.loadFactoryPreset (20));

        proc.toggleAB();
        EXPECT_EQ (proc.isSnapshotAActive(), ! fromA);
        EXPECT_EQ (Header::of (proc), c.header);
        // Compares every parameter, not just the ones the set-up touched, so a value taken from
        // factory preset 20 would show.
        EXPECT_EQ (allPlainValues (proc), sound);

        proc.toggleAB();
        // The side copied from must still hold what was loaded after the copy: switching away and
        // back neither restores the old preset nor marks the new one as modified.
        EXPECT_EQ (Header::of (proc), (Header { "", 20, false, false }));
    }
}

INSTANTIATE_TEST_SUITE_P (Headers, SnapshotCopy, ::testing::ValuesIn (copyCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// The old EQ indices in a preset file land where they do in a host state.
TEST_F (PresetHeaderOnBothSides, LegacyEqIndicesInAPresetFileLandOnTheirFrequencies)
{
    struct Band
    {
        const char* id;
        // The frequency each old index stands for: index 1 of the foundation band means 70 Hz.
        float indexHz[3];
    };

    const Band bands[] { { "eq.foundation.frequency", { 30.0f, 70.0f, 130.0f } },
                         { "eq.body.frequency", { 220.0f, 470.0f, 700.0f } },
                         { "eq.focus.frequency", { 1200.0f, 2700.0f, 3700.0f } },
                         { "eq.air.frequency", { 8000.0f, 10000.0f, 12000.0f } } };

    for (int index = 0; index < 3; ++index)
    {
        juce::String parameters ("<PARAMETERS>");

        for (const auto& band : bands)
            parameters << "<PARAM id=\"" << band.id << "\" value=\"" << index << "\"/>";

        // Start from somewhere else, so that a band left alone would show.
        for (const auto& band : bands)
            setPlain (proc, band.id, band.indexHz[(index + 1) % 3]);

        // The helper writes schema version 2, so the values 0 to 2 must be read as indices even in
        // a file with that version.
        loadPreset (writePreset ("Old " + juce::String (index), "Old", parameters + "</PARAMETERS>"));

        for (const auto& band : bands)
            EXPECT_EQ (plain (proc, band.id), band.indexHz[index]) << band.id << " index " << index;
    }
}

} // namespace
