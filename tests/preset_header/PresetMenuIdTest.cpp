// The preset menu's item IDs with large user preset libraries: every user preset item maps back
// to its own file, every command to its command, and no ID is shared, however many files there
// are (a library past a thousand files once ran into the command IDs).
#include "ui/canvas/PresetHeaderModel.h"

#include "plugin/FactoryPresets.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace
{

using namespace slvx4820::ui::detail;
using Entry = PresetMenuEntry;
using Command = PresetMenuCommand::Kind;

constexpr int factoryCount = 39;

juce::Array<juce::File> presetFiles (int count)
{
    juce::Array<juce::File> files;
    files.ensureStorageAllocated (count);

    for (int i = 0; i < count; ++i)
        files.add (juce::File ("/tmp/presets/User " + juce::String (i + 1).paddedLeft ('0', 5) + ".slvx4820preset"));

    return files;
}

std::vector<Entry> menuFor (const juce::Array<juce::File>& files, const juce::String& currentUserPreset)
{
    return buildPresetMenu (slvx4820::factoryPresets(), slvx4820::factoryPresetDisplayOrder(), files, currentUserPreset);
}

/** The items listed under the "USER" heading, in menu order. */
std::vector<Entry> userItems (const std::vector<Entry>& menu)
{
    std::vector<Entry> items;
    bool inUserBlock = false;

    for (const auto& entry : menu)
    {
        if (entry.kind == Entry::Kind::sectionHeading)
            inUserBlock = entry.text == "USER";
        else if (entry.kind == Entry::Kind::separator)
            inUserBlock = false;
        else if (inUserBlock)
            items.push_back (entry);
    }

    return items;
}

/** The command an item stands for, told by its text. */
Command commandForText (const juce::String& text)
{
    if (text == "Save As...")
        return Command::saveAs;
    if (text.startsWith ("Overwrite"))
        return Command::overwrite;
    if (text.startsWith ("Delete"))
        return Command::remove;
    if (text == "Open Presets Folder")
        return Command::openFolder;
    return Command::none;
}

class PresetMenuIdsWithManyFiles : public ::testing::TestWithParam<int> {};

TEST_P (PresetMenuIdsWithManyFiles, EveryItemReachesOnlyItsOwnTarget)
{
    const auto count = GetParam();
    const auto files = presetFiles (count);
    const auto current = count > 0 ? files.getFirst().getFileNameWithoutExtension() : juce::String();
    const auto menu = menuFor (files, current);

    std::set<int> ids;
    std::set<Command> commands;

    for (const auto& entry : menu)
    {
        if (entry.kind != Entry::Kind::item)
            continue;

        ASSERT_NE (entry.id, 0) << entry.text;
        ASSERT_TRUE (ids.insert (entry.id).second) << "ID " << entry.id << " of " << entry.text << " is shared";

        if (const auto expected = commandForText (entry.text); expected != Command::none)
        {
            EXPECT_EQ (presetMenuCommandFor (entry.id, factoryCount, count).kind, expected) << entry.text;
            commands.insert (expected);
        }
    }

    EXPECT_EQ (commands.size(), 4u) << "every command has its item";

    const auto users = userItems (menu);
    ASSERT_EQ ((int) users.size(), count) << "one item per file";

    for (int i = 0; i < count; ++i)
    {
        const auto& entry = users[(size_t) i];
        ASSERT_EQ (entry.text, files[i].getFileNameWithoutExtension());

        const auto command = presetMenuCommandFor (entry.id, factoryCount, count);
        ASSERT_EQ (command.kind, Command::userPreset) << "file " << i + 1 << " of " << count << ", ID " << entry.id;
        ASSERT_EQ (command.index, i) << "file " << i + 1 << " of " << count << ", ID " << entry.id;
    }

    for (int index = 0; index < factoryCount; ++index)
    {
        const auto command = presetMenuCommandFor (index + 1, factoryCount, count);
        EXPECT_EQ (command.kind, Command::factoryPreset);
        EXPECT_EQ (command.index, index);
    }
}

TEST_P (PresetMenuIdsWithManyFiles, TheNextFilesIdIsNoTargetYet)
{
    // The ID the next file would get, chosen from a menu built before that file was counted
    // (a file added between building the menu and choosing from it): it does nothing.
    const auto count = GetParam();
    const auto users = userItems (menuFor (presetFiles (count + 1), {}));
    ASSERT_EQ ((int) users.size(), count + 1);

    EXPECT_EQ (presetMenuCommandFor (users.back().id, factoryCount, count).kind, Command::refreshOnly) << "ID " << users.back().id;
}

TEST (PresetMenuUserItems, IdsStayInsideTheIntRangeAndMapBack)
{
    constexpr auto maxId = std::numeric_limits<int>::max();

    for (const auto index : { 0, 999, 1000, 1001, 1002, 1003, 1004, 50000, maxId - 2000 })
    {
        const auto id = userPresetMenuId (index);
        ASSERT_GT (id, 0) << index;
        EXPECT_FALSE (id >= presetMenuIds::saveAs && id <= presetMenuIds::openFolder) << index << " reaches a command";
        EXPECT_EQ (userPresetIndexForMenuId (id), index) << index << " -> " << id;
    }

    EXPECT_EQ (userPresetMenuId (maxId - 2000), maxId);
    EXPECT_EQ (userPresetMenuId (maxId - 1999), 0) << "no ID left: not listed";
    EXPECT_EQ (userPresetMenuId (-1), 0);

    for (const auto id : { 0, 1, 39, 999, 2000, presetMenuIds::saveAs, presetMenuIds::openFolder, 2999 })
        EXPECT_EQ (userPresetIndexForMenuId (id), -1) << id;
}

INSTANTIATE_TEST_SUITE_P (UserPresetCounts, PresetMenuIdsWithManyFiles, ::testing::Values (0, 1, 1000, 1001, 1010, 20000),
                          [] (const auto& info) { return std::to_string (info.param) + "Files"; });

} // namespace
