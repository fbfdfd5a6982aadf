/*
 * Checks what the preset box shows, what its menu lists, what each menu ID does, and which file on
 * disk a shown user preset name stands for. Table-driven cases pass a bank index, a user preset
 * name and an edited flag through describePresetHeader and compare the resulting view. The menu
 * tests build entries from the real factory bank and display order, then read them back by kind,
 * text and ID. The file tests each get a temporary folder of their own. Bank index, menu ID and
 * display position are different numbers: bank index 29 has ID 30 and comes second among the
 * listed presets.
 */
#include "ui/canvas/PresetHeaderModel.h"

#include "plugin/UserPresetFiles.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using namespace slvx4820::ui::detail;
using Kind = PresetMenuEntry::Kind;

const auto& bank() { return slvx4820::factoryPresets(); }

// Spelled out here instead of being read from the model, so a change of wording has to be made in
// both places.
const char* const customTooltip = "Saved custom settings. Choose a preset or use Save As to keep these settings.";

//==============================================================================
struct HeaderCase
{
    const char* label;
    // In order: the bank index (-1 when no factory preset is current), the user preset name, and
    // whether the settings were edited.
    PresetHeaderInputs inputs;
    juce::String shownText;
    // The bank index plus 1, or 0 when no item is selected. Default expects 1 while clean and 0
    // once edited.
    int selectedId;
    bool previousEnabled;
    bool nextEnabled;
    int tooltipPreset; // bank index whose description is the tooltip, -1 for the custom text
};

// googletest prints a failing case's parameter through this operator, so the report shows the
// label rather than raw bytes.
std::ostream& operator<< (std::ostream& out, const HeaderCase& c) { return out << c.label; }

class PresetHeaderState : public ::testing::TestWithParam<HeaderCase> {};

TEST_P (PresetHeaderState, ShowsThePresetSituation)
{
    const auto& c = GetParam();
    const auto view = describePresetHeader (bank(), c.inputs);

    EXPECT_EQ (shownPresetBoxText (bank(), view), c.shownText);
    EXPECT_EQ (view.selectedId, c.selectedId);
    EXPECT_EQ (view.previousEnabled, c.previousEnabled);
    EXPECT_EQ (view.nextEnabled, c.nextEnabled);

    // Edited factory presets keep their own description as tooltip; user presets share the custom
    // text with unnamed settings.
    const auto tooltip = c.tooltipPreset >= 0 ? bank()[(size_t) c.tooltipPreset].description : juce::String (customTooltip);
    EXPECT_EQ (view.tooltip, tooltip);
    EXPECT_EQ (view.description, tooltip + " An asterisk means the preset was edited.");

    // With ID 0 the box has no item to take its text from, so the fallback text must already hold
    // the full wording, asterisk included.
    if (c.selectedId == 0)
        EXPECT_EQ (view.textWhenNothingSelected, c.shownText);
}

const auto& order() { return slvx4820::factoryPresetDisplayOrder(); }

std::vector<HeaderCase> headerCases()
{
    // Position 0 of the display order is Default, so position 1 is the first artist preset.
    // Reading both ends from order() keeps these cases right if the order changes.
    const auto firstArtist = order()[1];
    const auto last = order().back();
    const auto& b = bank();

    // Previous and next follow the display order, so Default has nothing before it and the last
    // listed preset nothing after it. Editing a factory preset clears the selection and adds " *",
    // but keeps its neighbours. Without a factory preset both buttons are off, and "Custom" gets
    // no asterisk even when edited. Index 39 is one past the last bank index, 38, and must be
    // treated as custom settings.
    return {
        { "DefaultClean", { 0, {}, false }, "Default", 1, false, true, 0 },
        { "DefaultEdited", { 0, {}, true }, "Default *", 0, false, true, 0 },
        { "ArtistClean", { firstArtist, {}, false }, b[(size_t) firstArtist].name, firstArtist + 1, true, true, firstArtist },
        { "LastInDisplayOrder", { last, {}, false }, b[(size_t) last].name, last + 1, true, false, last },
        { "FactoryEdited", { 5, {}, true }, b[5].name + " *", 0, true, true, 5 },
        { "UserClean", { -1, "My Vox", false }, "My Vox", 0, false, false, -1 },
        { "UserEdited", { -1, "My Vox", true }, "My Vox *", 0, false, false, -1 },
        { "Custom", { -1, {}, false }, "Custom", 0, false, false, -1 },
        { "CustomEdited", { -1, {}, true }, "Custom", 0, false, false, -1 },
        { "IndexOutsideTheBank", { 39, {}, false }, "Custom", 0, false, false, -1 },
    };
}

// googletest needs test names that are unique and made of letters, digits or underscores, so a
// label must not contain spaces.
INSTANTIATE_TEST_SUITE_P (Situations, PresetHeaderState, ::testing::ValuesIn (headerCases()),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (PresetHeaderButtons, UndoAndRedoDescriptions)
{
    EXPECT_EQ (undoButtonDescription (true, "Load Default"), "Undo: Load Default");
    // With nothing to name, or with the action unavailable, the text falls back to the bare word,
    // without a colon.
    EXPECT_EQ (undoButtonDescription (true, ""), "Undo");
    EXPECT_EQ (undoButtonDescription (false, "Load Default"), "Undo");
    EXPECT_EQ (redoButtonDescription (true, "Switch to B"), "Redo: Switch to B");
    EXPECT_EQ (redoButtonDescription (false, ""), "Redo");
}

TEST (PresetHeaderButtons, SizeBoxPercents)
{
    for (auto percent : { 75, 100, 125, 150, 200 })
        EXPECT_TRUE (isSizeBoxPercent (percent)) << percent;

    // Covers one below the smallest size, one above the largest, two values between valid sizes,
    // and a negative one.
    for (auto percent : { 74, 110, 175, 201, -1 })
        EXPECT_FALSE (isSizeBoxPercent (percent)) << percent;
}

//==============================================================================
std::vector<PresetMenuEntry> menuWith (const juce::Array<juce::File>& files, const juce::String& userName)
{
    return buildPresetMenu (bank(), order(), files, userName);
}

TEST (PresetMenu, FactoryPresetsInDisplayOrderUnderTheirHeadings)
{
    const auto menu = menuWith ({}, {});

    ASSERT_FALSE (menu.empty());
    EXPECT_EQ (menu[0].kind, Kind::item) << "Default has no heading";
    EXPECT_EQ (menu[0].text, "Default");
    EXPECT_EQ (menu[0].id, 1);

    // Collects the IDs in menu order up to the first separator, which ends the factory part, so
    // the whole sequence can be compared at the end.
    std::vector<int> itemIds;
    juce::String heading;
    bool factoryHeadingSeen = false;

    for (const auto& entry : menu)
    {
        if (entry.kind == Kind::separator)
            break;

        if (entry.kind == Kind::sectionHeading)
        {
            if (entry.text == "FACTORY")
            {
                EXPECT_FALSE (factoryHeadingSeen);
                factoryHeadingSeen = true;
                EXPECT_EQ (itemIds.size(), 11u) << "after Default and the ten artist presets";
            }
            else
            {
                // Catches a heading repeated for presets of the same category. The "FACTORY"
                // heading is not stored in heading, so it does not count as a category.
                EXPECT_NE (entry.text, heading) << "one heading per run of a category";
                heading = entry.text;
            }

            continue;
        }

        // These two checks must stop the test before the lookup below: an ID of 0 would wrap
        // around as an unsigned index, and 40 would read past the 39 presets.
        ASSERT_GE (entry.id, 1);
        ASSERT_LE (entry.id, 39);
        const auto& preset = bank()[(size_t) entry.id - 1];
        EXPECT_EQ (entry.text, preset.name);
        EXPECT_TRUE (entry.enabled);

        // Default has an empty category and comes before the first heading, so it is left out of
        // this comparison.
        if (preset.category.isNotEmpty())
            EXPECT_EQ (preset.category, heading) << preset.name;

        itemIds.push_back (entry.id);
    }

    EXPECT_TRUE (factoryHeadingSeen);

    std::vector<int> expected;

    for (auto index : order())
        expected.push_back (index + 1);

    // Comparing whole lists catches missing, doubled and misplaced presets at once. Bank indices
    // 0, 29, 30 must appear as IDs 1, 30, 31.
    EXPECT_EQ (itemIds, expected);
}

TEST (PresetMenu, CommandsWithoutAUserPreset)
{
    const auto menu = menuWith ({}, {});
    // Needed before the iterator arithmetic below, since end() - 5 is invalid on a shorter menu.
    ASSERT_GE (menu.size(), 5u);

    const auto tail = std::vector<PresetMenuEntry> (menu.end() - 5, menu.end());
    EXPECT_EQ (tail[0].kind, Kind::separator);

    // Overwrite and Delete stay listed but disabled while no user preset is current, so the
    // commands keep their places.
    const std::vector<std::tuple<juce::String, int, bool>> expected {
        { "Save As...", 2001, true }, { "Overwrite", 2002, false }, { "Delete", 2003, false }, { "Open Presets Folder", 2004, true } };

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (tail[i + 1].kind, Kind::item);
        EXPECT_EQ (tail[i + 1].text, std::get<0> (expected[i]));
        EXPECT_EQ (tail[i + 1].id, std::get<1> (expected[i]));
        EXPECT_EQ (tail[i + 1].enabled, std::get<2> (expected[i]));
    }

    for (const auto& entry : menu)
        EXPECT_NE (entry.text, "USER") << "no user heading without user presets";
}

TEST (PresetMenu, UserPresetsAndTheCommandsThatNameTheCurrentOne)
{
    const juce::Array<juce::File> files { juce::File ("/tmp/p/Alpha.slvx4820preset"), juce::File ("/tmp/p/beta.slvx4820preset") };
    const auto menu = menuWith (files, "beta");

    const auto user = std::find_if (menu.begin(), menu.end(), [] (const auto& e) { return e.kind == Kind::sectionHeading && e.text == "USER"; });
    ASSERT_NE (user, menu.end());
    // The checks index up to user[6]. Eight entries are the heading, two presets, the separator
    // and four commands.
    ASSERT_GE (std::distance (user, menu.end()), 8);

    EXPECT_EQ (user[1].text, "Alpha");
    EXPECT_EQ (user[1].id, 1000);
    EXPECT_EQ (user[2].text, "beta");
    EXPECT_EQ (user[2].id, 1001);
    EXPECT_EQ (user[3].kind, Kind::separator);
    EXPECT_EQ (user[5].text, "Overwrite beta");
    EXPECT_TRUE (user[5].enabled);
    EXPECT_EQ (user[6].text, "Delete beta");
    EXPECT_TRUE (user[6].enabled);

    // insert() reports false for an ID already in the set. Headings and separators are skipped
    // because they cannot be chosen.
    std::set<int> ids;

    for (const auto& entry : menu)
        if (entry.kind == Kind::item)
            EXPECT_TRUE (ids.insert (entry.id).second) << "duplicate ID " << entry.id;
}

//==============================================================================
struct CommandCase
{
    int id;
    PresetMenuCommand::Kind kind;
    int index;
};

class PresetMenuCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P (PresetMenuCommands, MapIdsToActions)
{
    // With 39 factory and 3 user presets, the valid preset IDs are 1 to 39 and 1000 to 1002.
    const auto command = presetMenuCommandFor (GetParam().id, 39, 3);
    EXPECT_EQ (command.kind, GetParam().kind) << GetParam().id;
    EXPECT_EQ (command.index, GetParam().index) << GetParam().id;
}

using C = PresetMenuCommand::Kind;

// The values sit on both sides of each range edge: 39 is the last factory preset and 40 is not a
// target, 1002 is user index 2 and 1003 has no file. Zero and negative IDs mean nothing was
// chosen, while positive IDs without a target ask for a refresh only.
INSTANTIATE_TEST_SUITE_P (Ids, PresetMenuCommands,
                          ::testing::Values (CommandCase { 0, C::none, -1 }, CommandCase { -5, C::none, -1 },
                                             CommandCase { 1, C::factoryPreset, 0 }, CommandCase { 39, C::factoryPreset, 38 },
                                             CommandCase { 40, C::refreshOnly, -1 }, CommandCase { 999, C::refreshOnly, -1 },
                                             CommandCase { 1000, C::userPreset, 0 }, CommandCase { 1002, C::userPreset, 2 },
                                             CommandCase { 1003, C::refreshOnly, -1 }, CommandCase { 1999, C::refreshOnly, -1 },
                                             CommandCase { 2000, C::refreshOnly, -1 }, CommandCase { 2001, C::saveAs, -1 },
                                             CommandCase { 2002, C::overwrite, -1 }, CommandCase { 2003, C::remove, -1 },
                                             CommandCase { 2004, C::openFolder, -1 }, CommandCase { 2005, C::refreshOnly, -1 }));

//==============================================================================
class UserPresetFileChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the folder itself must still be created. If
        // that fails, the assertion keeps the test body from running.
        folder = juce::File::createTempFile ("presets");
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& fileName)
    {
        // The extension is appended here, so callers pass the bare name, including any spaces they
        // want to keep.
        auto file = folder.getChildFile (fileName + slvx4820::userPresetFileExtension);
        file.replaceWithText ("<SLVX4820Preset/>");
        return file;
    }

    juce::File folder;
};

TEST_F (UserPresetFileChoice, TheRememberedFileWinsOverAFileOfTheShownName)
{
    // A file whose stored name differs from its file name: loading a.slvx4820preset shows "b".
    const auto a = write ("a");
    // This file must exist too: otherwise a lookup by name alone could not return the wrong file,
    // and the test would prove nothing.
    const auto b = write ("b");

    UserPresetSource source;
    source.remember ("b", a);

    EXPECT_EQ (source.fileFor ("b", folder), a);
    EXPECT_NE (source.fileFor ("b", folder), b);
}

TEST_F (UserPresetFileChoice, ANameFromElsewhereFindsTheFileASaveWrites)
{
    const auto vox = write ("Vox");

    UserPresetSource source;
    // Remembers a different name, so asking for "Vox" cannot be answered from memory and has to
    // find the file in the folder.
    source.remember ("Other", write ("Other"));

    EXPECT_EQ (source.fileFor ("Vox", folder), vox) << "a name that came back with A/B or the host's state";
    EXPECT_EQ (source.fileFor ("Missing", folder), juce::File());
    EXPECT_EQ (source.fileFor ({}, folder), juce::File());
}

TEST_F (UserPresetFileChoice, AVanishedFileIsNotUsed)
{
    const auto a = write ("a");
    UserPresetSource source;
    source.remember ("a", a);
    // Deleting after remember() leaves a path that no longer exists; the lookup must return an
    // empty File instead of that path.
    a.deleteFile();
    EXPECT_EQ (source.fileFor ("a", folder), juce::File());

    source.remember ("a", write ("a"));
    source.forget();
    EXPECT_EQ (source.fileFor ("b", folder), juce::File());
}

TEST_F (UserPresetFileChoice, SaveNameReplacesExactlyThatFile)
{
    EXPECT_EQ (UserPresetSource::saveNameFor (write ("Lead Vox"), folder), "Lead Vox");
    // Saving trims the name, so " padded " would be written to the file "padded". An empty result
    // says that no name leads back to this file.
    EXPECT_EQ (UserPresetSource::saveNameFor (write (" padded "), folder), juce::String()) << "cleaning would write another file";
    // The sibling lies next to the folder, not in it, so a save into the folder could not replace
    // it.
    EXPECT_EQ (UserPresetSource::saveNameFor (folder.getSiblingFile ("x.slvx4820preset"), folder), juce::String());
}

TEST_F (UserPresetFileChoice, SaveAsAsksOnlyBeforeReplacingAnotherPreset)
{
    const auto vox = write ("Vox");
    write ("Drums");

    EXPECT_TRUE (saveAsReplacesOtherPreset ("Drums", folder, vox));
    EXPECT_TRUE (saveAsReplacesOtherPreset ("  Drums ", folder, vox)) << "the name as the save cleans it";
    // Without a current file, any existing file of that name counts as another preset.
    EXPECT_TRUE (saveAsReplacesOtherPreset ("Drums", folder, {}));
    EXPECT_FALSE (saveAsReplacesOtherPreset ("Vox", folder, vox)) << "its own file";
    EXPECT_FALSE (saveAsReplacesOtherPreset ("New", folder, vox));
    EXPECT_FALSE (saveAsReplacesOtherPreset ("   ", folder, vox)) << "the save itself reports the empty name";
}

TEST_F (UserPresetFileChoice, TheDeleteQuestionNamesAFileOfAnotherName)
{
    EXPECT_EQ (deleteUserPresetQuestion ("Gone", write ("Gone")),
               "Delete the user preset \"Gone\"? This moves the file to the trash.");

    EXPECT_EQ (deleteUserPresetQuestion ("b", write ("a")),
               "Delete the user preset \"b\"? This moves its file \"a.slvx4820preset\" to the trash.");

    // The comparison is case-sensitive, so "Vox" and "vox" count as different names and the
    // question shows the file name.
    EXPECT_TRUE (deleteUserPresetQuestion ("Vox", write ("vox")).contains ("\"vox.slvx4820preset\"")) << "names differ in case";
}

} // namespace
