// The preset box with more than a thousand user presets: every file loads through its own item,
// and no preset item reaches a command (a library past a thousand files once ran into the
// command IDs: its 1,003rd file overwrote the current preset's file, its 1,004th opened Delete).
#include "gui_header/HeaderTestSupport.h"

#include "ui/canvas/PresetHeaderModel.h"

#include <map>
#include <set>

namespace
{

using namespace slvx4820::test;
namespace gui = slvx4820::test::gui;

constexpr int fileCount = 1010;

juce::String presetName (int number)
{
    return "Preset " + juce::String (number).paddedLeft ('0', 4);
}

/** The gate threshold stored in preset number's file: differs between neighbours. */
float thresholdOfPreset (int number)
{
    return -1.0f - (float) (number % 50);
}

/** The popup menu's window while it is open. */
juce::Component* openMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->getName() == "menu" && window->isVisible())
            return window;

    return nullptr;
}

class LargePresetLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (presetFolder().createDirectory().wasOk());

        for (int number = 1; number <= fileCount; ++number)
        {
            const auto file = presetFile (presetName (number));
            ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SLVX4820Preset name=\""
                                               + presetName (number) + "\" schemaVersion=\"2\" pluginVersion=\"1.0.0\">"
                                               "<PARAMETERS><PARAM id=\"gate.thresholdDb\" value=\""
                                               + juce::String (thresholdOfPreset (number)) + "\"/></PARAMETERS></SLVX4820Preset>\n"));
        }

        for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), false, "*", juce::File::findFiles))
            entry.getFile().loadFileAsData (originalBytes[entry.getFile().getFileName()]);

        ASSERT_EQ ((int) originalBytes.size(), fileCount);
    }

    void TearDown() override
    {
        editor.close();
        gui::pumpMessages (20);
        presetFolder().deleteRecursively();
        gui::temporaryHome().getChildFile (".local/share/Trash").deleteRecursively();
    }

    juce::ComboBox& box() { return editor.inspect().presetBox(); }

    /** The menu's items in order (headings and separators left out), as they are now. */
    std::vector<const juce::PopupMenu::Item*> menuItems()
    {
        std::vector<const juce::PopupMenu::Item*> items;

        for (juce::PopupMenu::MenuItemIterator it (*box().getRootMenu(), true); it.next();)
            if (const auto& item = it.getItem(); item.itemID != 0 && ! item.isSectionHeader)
                items.push_back (&item);

        return items;
    }

    /** The menu's item for preset file number (1 = the first listed), found by its position
        after the "USER" heading. */
    const juce::PopupMenu::Item* userItem (int number)
    {
        bool inUserBlock = false;
        int position = 0;

        for (juce::PopupMenu::MenuItemIterator it (*box().getRootMenu(), true); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSectionHeader)
                inUserBlock = item.text == "USER";
            else if (item.isSeparator)
                inUserBlock = false;
            else if (inUserBlock && ++position == number)
                return &item;
        }

        return nullptr;
    }

    /** The row of the menu's window that shows item: its place among all of the menu's
        entries, headings and separators included. */
    int rowOf (const juce::PopupMenu::Item* item)
    {
        int row = 0;

        for (juce::PopupMenu::MenuItemIterator it (*box().getRootMenu(), true); it.next(); ++row)
            if (&it.getItem() == item)
                return row;

        return -1;
    }

    /** Chooses preset file number through the menu as its popup reports a choice: the popup
        opens (which lists the folder again), closes, and hands the item's ID to the box. */
    void chooseUserPreset (int number)
    {
        box().showPopup();
        const auto* item = userItem (number);
        ASSERT_NE (item, nullptr) << "no item for file " << number;
        const auto id = item->itemID;
        box().hidePopup();
        gui::pumpMessages (10);

        box().setSelectedId (id, juce::sendNotificationAsync);
        gui::pumpUntil ([this, number] { return editor.processor.getCurrentUserPresetName() == presetName (number); }, 1000);
        gui::pumpMessages (20);
    }

    void expectLoaded (int number)
    {
        EXPECT_EQ (editor.processor.getCurrentUserPresetName(), presetName (number));
        const auto* threshold = editor.processor.getValueTreeState().getRawParameterValue ("gate.thresholdDb");
        ASSERT_NE (threshold, nullptr);
        EXPECT_FLOAT_EQ (threshold->load(), thresholdOfPreset (number)) << "the settings of file " << number;
        EXPECT_EQ (frontDialog(), nullptr) << "choosing a preset opens no dialog";
        EXPECT_EQ (editor.inspect().openDialogCount(), 0u);
    }

    void expectEveryFileUnchanged()
    {
        std::map<juce::String, juce::MemoryBlock> now;

        for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), false, "*", juce::File::findFiles))
            entry.getFile().loadFileAsData (now[entry.getFile().getFileName()]);

        ASSERT_EQ (now.size(), originalBytes.size()) << "no file added or removed";

        int changed = 0;

        for (const auto& [name, bytes] : originalBytes)
        {
            const auto found = now.find (name);
            ASSERT_NE (found, now.end()) << name << " is gone";

            if (found->second != bytes)
                ADD_FAILURE() << name << " was rewritten (" << ++changed << ")";
        }
    }

    OpenEditor editor;
    std::map<juce::String, juce::MemoryBlock> originalBytes;
};

//==============================================================================
TEST_F (LargePresetLibrary, TheThousandAndThirdItemLoadsItsFileAndWritesNothing)
{
    // A user preset is current and edited: an Overwrite would now rewrite its file.
    chooseUserPreset (1);
    expectLoaded (1);
    editor.setParameter ("gate.thresholdDb", -70.0f);
    editor.tick();

    // Open the menu, walk down to the 1,003rd file's item with the keyboard and take it.
    box().showPopup();
    auto* menu = openMenuWindow();
    ASSERT_NE (menu, nullptr) << "the menu opened";

    const auto items = menuItems();
    const auto* target = userItem (1003);
    ASSERT_NE (target, nullptr);
    EXPECT_EQ (target->text, presetName (1003));

    int stepsDown = 0;

    for (const auto* item : items)
    {
        if (item->isEnabled)
            ++stepsDown;

        if (item == target)
            break;
    }

    for (int step = 0; step < stepsDown; ++step)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    // The keys do not scroll the menu: the wheel brings the highlighted row into the picture,
    // by half a window per step (the menu scrolls 240 pixels per unit of wheel movement).
    if (auto* row = menu->getChildComponent (rowOf (target)))
    {
        const auto halfWindow = -0.5f * (float) menu->getHeight() / 240.0f;

        for (int step = 0; step < 1000 && row->getBottom() > menu->getHeight() - 30; ++step)
            gui::mouseWheel (*menu, { 10.0f, 10.0f }, halfWindow);
    }

    gui::saveScreenshot (*menu, "header_large_library_menu_item_1003");
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    gui::pumpUntil ([this] { return editor.processor.getCurrentUserPresetName() != presetName (1); }, 1000);
    gui::pumpMessages (30);

    expectLoaded (1003);
    EXPECT_EQ (box().getTextWhenNothingSelected(), presetName (1003)) << "the box shows it";
    gui::saveScreenshot (*editor.editor, "header_large_library_loaded_1003");
    expectEveryFileUnchanged();
}

TEST_F (LargePresetLibrary, EveryPositionAroundTheCommandsLoadsItsOwnFile)
{
    for (const auto number : { 1, 1000, 1001, 1002, 1003, 1004, 1005, fileCount })
    {
        SCOPED_TRACE (number);
        chooseUserPreset (number);
        expectLoaded (number);
        editor.setParameter ("gate.thresholdDb", -70.0f); // an Overwrite would show in the file
        editor.tick();
    }

    const auto items = menuItems();
    ASSERT_EQ (items.size(), (size_t) fileCount + 39 + 4) << "every file, factory preset and command once";

    std::set<int> ids;

    for (const auto* item : items)
        EXPECT_TRUE (ids.insert (item->itemID).second) << item->text << " shares ID " << item->itemID;

    expectEveryFileUnchanged();
}

} // namespace
