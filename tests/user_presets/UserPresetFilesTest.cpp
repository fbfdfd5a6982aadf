/*
 * Checks the free functions behind user presets: cleaning a typed name, joining it to the preset
 * folder, recognising and listing preset files, and moving a file to the trash. One table of typed
 * and cleaned names feeds both the cleaning test and the path test, so a new row is checked for
 * its text and for where its file would lie. Tests that need a folder construct a TemporaryHome
 * first, since the preset folder is expected to follow HOME.
 */
#include "plugin/UserPresetFiles.h"

#include "user_presets/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{

using slvx4820::test::TemporaryHome;

struct NameCase
{
    // Becomes part of the gtest test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    juce::String typed;
    juce::String cleaned;
};

// Lets gtest print a case by its label instead of dumping the bytes of the struct.
std::ostream& operator<< (std::ostream& out, const NameCase& c) { return out << c.label; }

std::vector<NameCase> nameCases()
{
    // 59 letters, a blank and a "b" make 61 characters. Cutting to 60 leaves the blank at the end,
    // so 59 letters come out only if the trimming follows the cut.
    const auto sixtyOne = juce::String::repeatedString ("a", 59) + " b";       // 60th character is a blank
    // The repeated character takes two bytes in UTF-8, so a limit counted in bytes would keep 30
    // of them instead of 60.
    const auto sixtyUnicode = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 61);

    // Dots and tildes survive cleaning, so the later join has to cope with names such as "..". The
    // literals with control characters are split because a hex escape takes in every hex digit
    // after it: "\x01a" would be read as the single character 0x1a.
    return {
        { "SeparatorsAndBlanks", "  My/Vox:1  ", "MyVox1" },
        { "ParentPath", "../x", "..x" },
        { "Slash", "a/b", "ab" },
        { "Backslash", "a\\b", "ab" },
        { "LeadingTilde", "~x", "~x" },
        { "TwoDots", "..", ".." },
        { "OneDot", ".", "." },
        { "ControlCharacters", juce::String ("\x01" "a\tb\x7f" "c\n"), "abc" },
        { "OnlyBlanks", "   ", "" },
        { "OnlyControlCharacters", juce::String ("\x02\x03\x1f"), "" },
        { "BlanksInsideKept", "Lead  Vox", "Lead  Vox" },
        { "CutAtSixtyThenTrimmed", sixtyOne, juce::String::repeatedString ("a", 59) },
        { "CutCountsCharactersNotBytes", sixtyUnicode, juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 60) },
        { "NonAsciiKept", juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x99\xaa"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x99\xaa") },
    };
}

class PresetNameCleaning : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (PresetNameCleaning, KeepsOnlyWhatAFileNameMayHold)
{
    EXPECT_EQ (slvx4820::sanitiseUserPresetName (GetParam().typed), GetParam().cleaned);
}

INSTANTIATE_TEST_SUITE_P (Names, PresetNameCleaning, ::testing::ValuesIn (nameCases()),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
TEST (UserPresetPaths, FolderFollowsTheHomeFolder)
{
    TemporaryHome home;
    EXPECT_EQ (slvx4820::userPresetFolder(), home.presetFolder());
}

TEST (UserPresetPaths, EveryCleanedNameStaysDirectlyInsideTheFolder)
{
    TemporaryHome home;
    const auto folder = slvx4820::userPresetFolder();

    for (const auto& c : nameCases())
    {
        // The join gets the cleaned text, because it refuses separators instead of removing them.
        const auto file = slvx4820::userPresetFileInFolder (folder, c.cleaned);

        if (c.cleaned.isEmpty())
        {
            // An empty name gives a default File rather than a file that consists of the extension
            // alone.
            EXPECT_EQ (file, juce::File()) << c.label;
            continue;
        }

        // For ".." the added extension gives "...slvx4820preset", a plain name inside the folder
        // and not a step to its parent.
        EXPECT_EQ (file.getParentDirectory(), folder) << c.label;
        EXPECT_EQ (file.getFileName(), c.cleaned + ".slvx4820preset") << c.label;
        EXPECT_TRUE (slvx4820::isUserPresetFileInFolder (folder, file)) << c.label;
    }
}

TEST (UserPresetPaths, RefusesNamesThatWouldLeaveTheFolder)
{
    TemporaryHome home;
    const auto folder = slvx4820::userPresetFolder();

    // Not producible by cleaning, but the join must hold on its own.
    EXPECT_EQ (slvx4820::userPresetFileInFolder (folder, "../x"), juce::File());
    EXPECT_EQ (slvx4820::userPresetFileInFolder (folder, "a/b"), juce::File());
    // Without a folder even a valid name must not turn into a path.
    EXPECT_EQ (slvx4820::userPresetFileInFolder (juce::File(), "x"), juce::File());
}

TEST (UserPresetPaths, RecognisesOnlyPresetFilesDirectlyInsideTheFolder)
{
    TemporaryHome home;
    const auto folder = slvx4820::userPresetFolder();

    EXPECT_TRUE (slvx4820::isUserPresetFileInFolder (folder, folder.getChildFile ("a.slvx4820preset")));
    EXPECT_FALSE (slvx4820::isUserPresetFileInFolder (folder, folder.getChildFile ("a.xml")));
    // An extension with no name before it does not count as a preset.
    EXPECT_FALSE (slvx4820::isUserPresetFileInFolder (folder, folder.getChildFile (".slvx4820preset")));
    EXPECT_FALSE (slvx4820::isUserPresetFileInFolder (folder, folder.getChildFile ("sub/a.slvx4820preset")));
    EXPECT_FALSE (slvx4820::isUserPresetFileInFolder (folder, folder.getSiblingFile ("a.slvx4820preset")));
    // With the ".." resolved, this lies in Selvane2, whose path still begins with the characters
    // of the preset folder's path. A bare prefix comparison would accept it.
    EXPECT_FALSE (slvx4820::isUserPresetFileInFolder (folder, juce::File (folder.getFullPathName() + "/../Selvane2/a.slvx4820preset")));
    EXPECT_FALSE (slvx4820::isUserPresetFileInFolder (folder, home.get().getChildFile ("a.slvx4820preset")));
}

//==============================================================================
TEST (UserPresetListing, SortsIgnoringCaseAndListsOnlyPresetFiles)
{
    TemporaryHome home;
    const auto folder = home.presetFolder();
    ASSERT_TRUE (folder.createDirectory());

    for (const auto* name : { "gamma", "beta", "Alpha" })
        ASSERT_TRUE (folder.getChildFile (juce::String (name) + ".slvx4820preset").replaceWithText ("<x/>"));

    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("text"));
    // A directory must be left out even though its name carries the preset extension.
    ASSERT_TRUE (folder.getChildFile ("delta.slvx4820preset").createDirectory());
    // create() also makes the missing "sub" folder. The file inside it shows that the listing does
    // not descend.
    ASSERT_TRUE (folder.getChildFile ("sub").getChildFile ("epsilon.slvx4820preset").create());

    juce::StringArray names;

    for (const auto& file : slvx4820::findUserPresetFiles (folder))
        names.add (file.getFileNameWithoutExtension());

    EXPECT_EQ (names, juce::StringArray ({ "Alpha", "beta", "gamma" }));
}

TEST (UserPresetListing, MissingFolderOrAFileInItsPlaceListsNothing)
{
    TemporaryHome home;
    // TemporaryHome creates only the home itself, so the preset folder is still missing here.
    EXPECT_TRUE (slvx4820::findUserPresetFiles (home.presetFolder()).isEmpty());

    ASSERT_TRUE (home.presetFolder().getParentDirectory().createDirectory());
    ASSERT_TRUE (home.presetFolder().replaceWithText ("not a folder"));
    EXPECT_TRUE (slvx4820::findUserPresetFiles (home.presetFolder()).isEmpty());
}

//==============================================================================
#if JUCE_LINUX || JUCE_BSD
TEST (UserPresetTrash, MovesIntoTheFreedesktopTrashWithARestoreRecord)
{
    TemporaryHome home;
    const auto folder = home.presetFolder();
    ASSERT_TRUE (folder.createDirectory());

    const auto first = folder.getChildFile ("Lead Vox.slvx4820preset");
    ASSERT_TRUE (first.replaceWithText ("one"));
    // The trash does not exist yet, so the first move has to create its folders as well.
    ASSERT_FALSE (home.trashFiles().exists());

    ASSERT_TRUE (slvx4820::moveFileToTrash (first));
    EXPECT_FALSE (first.exists());

    const auto trashed = home.trashFiles().getChildFile ("Lead Vox.slvx4820preset");
    EXPECT_EQ (trashed.loadFileAsString(), "one");

    const auto record = home.trashInfo().getChildFile ("Lead Vox.slvx4820preset.trashinfo").loadFileAsString();
    EXPECT_TRUE (record.startsWith ("[Trash Info]\n"));
    // The record stores the path percent-encoded. Blanks in the temporary path are converted for
    // the comparison, just as the one in the file name appears as %20.
    EXPECT_TRUE (record.contains ("\nPath=" + folder.getFullPathName().replace (" ", "%20") + "/Lead%20Vox.slvx4820preset\n"))
        << record;
    EXPECT_TRUE (record.contains ("\nDeletionDate=")) << record;

    // A second file of the same name gets its own place; the first stays restorable.
    ASSERT_TRUE (first.replaceWithText ("two"));
    ASSERT_TRUE (slvx4820::moveFileToTrash (first));
    EXPECT_EQ (trashed.loadFileAsString(), "one");

    // The number goes before the extension, and the record uses the same numbered name, which
    // keeps file and record paired.
    const auto second = home.trashFiles().getChildFile ("Lead Vox 2.slvx4820preset");
    EXPECT_EQ (second.loadFileAsString(), "two");
    EXPECT_TRUE (home.trashInfo().getChildFile ("Lead Vox 2.slvx4820preset.trashinfo").existsAsFile());
}

TEST (UserPresetTrash, FailsWithoutLeavingARecordWhenTheTrashCannotBeMade)
{
    TemporaryHome home;
    const auto file = home.get().getChildFile ("x.slvx4820preset");
    ASSERT_TRUE (file.replaceWithText ("x"));

    // A regular file where the trash folder belongs.
    ASSERT_TRUE (home.get().getChildFile (".local/share").createDirectory());
    ASSERT_TRUE (home.get().getChildFile (".local/share/Trash").replaceWithText ("in the way"));

    // A failed move has to report false and leave the source in place, so the caller can still
    // decide what to do with it.
    EXPECT_FALSE (slvx4820::moveFileToTrash (file));
    EXPECT_TRUE (file.existsAsFile());
}
#endif

} // namespace
