/*
 * Checks which stored sounds the processor accepts, judged by the schema version and by the root
 * element's name. One table of version texts feeds two tests: the same text goes into a host state
 * and into a preset file, and each has its own expected outcome. Both carry the same two parameter
 * values, so a load shows in the sound; for files the return value, the error text and the preset
 * name must agree with it. The last test keeps the version valid and varies the root name instead.
 */
#include "user_presets/ProcessorInTemporaryHome.h"

#include <optional>
#include <string>

namespace
{

using slvx4820::test::ProcessorInTemporaryHome;

//==============================================================================
// One "schemaVersion" text, and whether a host state and a user preset file carrying it load.
// A host state takes the versions whose nearest integer (halves to even) is 1 or 2; a preset
// file takes every finite number from 1 up, so presets of later versions still load.
struct SchemaVersionCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    std::optional<juce::String> version; // none: the attribute is missing
    bool hostStateLoads;
    bool presetFileLoads;
};

// The two rules part in both directions. "0.6" rounds to 1 and loads as a host state, but is below
// 1 and fails as a file; "2.6" rounds to 3 and fails as a host state, but loads as a file. "1e300"
// still fits a double, while "1e999" does not and fails in both.
const SchemaVersionCase schemaVersionCases[] = {
    { "One", juce::String ("1"), true, true },
    { "Two", juce::String ("2"), true, true },
    { "Three", juce::String ("3"), false, true },
    { "NineHundredNinetyNine", juce::String ("999"), false, true },
    { "HugeButFinite", juce::String ("1e300"), false, true },
    { "OnePointZero", juce::String ("1.0"), true, true },
    { "TwoWithBlanks", juce::String (" 2 "), true, true },
    { "TwoWithPlus", juce::String ("+2"), true, true },
    { "OneAsExponent", juce::String ("1e0"), true, true },
    { "OneAndAHalfRoundsToTwo", juce::String ("1.5"), true, true },
    { "TwoAndAHalfRoundsToEvenTwo", juce::String ("2.5"), true, true },
    { "TwoPointSixRoundsToThree", juce::String ("2.6"), false, true },
    { "PointSixRoundsToOne", juce::String ("0.6"), true, false },
    { "JustBelowOne", juce::String ("0.999"), true, false },
    { "HalfRoundsToEvenZero", juce::String ("0.5"), false, false },
    { "Zero", juce::String ("0"), false, false },
    { "MinusOne", juce::String ("-1"), false, false },
    { "Infinite", juce::String ("inf"), false, false },
    { "NotANumber", juce::String ("nan"), false, false },
    { "Overflowing", juce::String ("1e999"), false, false },
    { "Word", juce::String ("two"), false, false },
    { "TrailingText", juce::String ("2x"), false, false },
    { "Empty", juce::String(), false, false },
    { "Missing", std::nullopt, false, false },
};

// Makes a failing test print the case's name instead of the raw bytes of the struct.
std::ostream& operator<< (std::ostream& out, const SchemaVersionCase& c) { return out << c.name; }

juce::String schemaAttribute (const SchemaVersionCase& c)
{
    // Tests whether there is a version, not whether its text is empty: "Empty" writes
    // schemaVersion="" and "Missing" writes no attribute at all. The leading space separates it
    // from what stands before it in the tag.
    return c.version ? " schemaVersion=\"" + *c.version + "\"" : juce::String();
}

// What a loaded state or preset sets: a sound far from the defaults.
const juce::String storedParameters ("<PARAMETERS><PARAM id=\"comp.makeupDb\" value=\"9\"/>"
                                     "<PARAM id=\"sat.character\" value=\"80\"/></PARAMETERS>");

class SchemaVersion : public ::testing::TestWithParam<SchemaVersionCase>, public ProcessorInTemporaryHome
{
protected:
    // Needs both stored values, so a sound applied only in part does not count as loaded. Exact
    // comparison is meant: 9 and 80 must come back unchanged.
    bool soundWasLoaded() { return plain (proc, "comp.makeupDb") == 9.0f && plain (proc, "sat.character") == 80.0f; }
};

TEST_P (SchemaVersion, OfAHostState)
{
    const auto& c = GetParam();
    setState (proc, wrap ("<SLVX4820State" + schemaAttribute (c) + ">" + storedParameters + "</SLVX4820State>"));

    // The sound alone decides here, since this test reads no result or error from restoring a host
    // state.
    EXPECT_EQ (soundWasLoaded(), c.hostStateLoads);
}

TEST_P (SchemaVersion, OfAUserPresetFile)
{
    const auto& c = GetParam();
    const auto file = writePresetFile ("Versioned", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SLVX4820Preset name=\"Versioned\""
                                                        + schemaAttribute (c) + " pluginVersion=\"1.0.0\">" + storedParameters
                                                        + "</SLVX4820Preset>");
    // A failed write returns an empty file object. Stopping here keeps that from passing for a
    // rejected version.
    ASSERT_TRUE (file.existsAsFile());

    juce::String error;
    const auto loaded = proc.loadUserPreset (file, error);

    EXPECT_EQ (loaded, c.presetFileLoads) << error;
    // The sound must agree with the return value: a refused file may not leave the stored sound
    // behind.
    EXPECT_EQ (soundWasLoaded(), c.presetFileLoads);

    // A missing, unreadable or too small version gives the same message.
    if (c.presetFileLoads)
        EXPECT_EQ (proc.getCurrentUserPresetName(), "Versioned");
    else
        EXPECT_EQ (error, "Preset file has an invalid schema version.");
}

INSTANTIATE_TEST_SUITE_P (Versions, SchemaVersion, ::testing::ValuesIn (schemaVersionCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// XML names are case-sensitive, and a prefix makes another name: only the preset root itself
// is a preset file, as only the state root itself is a host state.
class PresetFileRoot : public ::testing::Test, public ProcessorInTemporaryHome
{
};

TEST_F (PresetFileRoot, IsExactlyThePresetElement)
{
    // Only the first entry is the exact name. The others differ in case, carry a prefix, or name
    // the host state's root.
    const std::pair<const char*, bool> roots[] {
        { "SLVX4820Preset", true },   { "slvx4820preset", false }, { "SLVX4820PRESET", false },
        { "x:SLVX4820Preset", false }, { "SLVX4820State", false },
    };

    for (const auto& [root, loads] : roots)
    {
        SCOPED_TRACE (root);
        // The rounds share one processor, so the 9 dB loaded by the first root must be cleared, or
        // it would look as if the next one had loaded.
        setPlain (proc, "comp.makeupDb", 0.0f);

        const auto file = writePresetFile ("Root", "<" + juce::String (root) + " name=\"Root\" schemaVersion=\"2\">" + storedParameters
                                                       + "</" + root + ">");
        ASSERT_TRUE (file.existsAsFile());

        juce::String error;
        EXPECT_EQ (proc.loadUserPreset (file, error), loads);
        // The string is new in each round, so a successful load must leave it empty.
        EXPECT_EQ (error, loads ? juce::String() : juce::String ("Not a SELVANE-compatible preset file."));
        EXPECT_EQ (plain (proc, "comp.makeupDb"), loads ? 9.0f : 0.0f);
    }
}

} // namespace
