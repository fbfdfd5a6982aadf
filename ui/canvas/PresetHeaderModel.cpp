/*
 * Works out the preset menu, the header texts and the meaning of a chosen menu ID as plain data,
 * without touching a component. buildPresetMenu gives out the IDs and presetMenuCommandFor reads
 * them back, so both depend on the same ID layout and on the same list of user files.
 * describePresetHeader then turns the preset state into what the box and arrows show.
 * UserPresetSource and the functions after it settle which file Overwrite, Delete and Save As
 * concern, by comparing preset names with the names that cleaning would produce.
 */
#include "ui/canvas/PresetHeaderModel.h"

#include "plugin/UserPresetFiles.h"

#include <algorithm>
#include <limits>

namespace slvx4820::ui::detail
{

namespace
{
const char* const customPresetTooltip = "Saved custom settings. Choose a preset or use Save As to keep these settings.";
const char* const editedMarkSuffix = " An asterisk means the preset was edited.";

// Also false for -1, which stands for no factory preset, and for an empty bank. Lookups in the
// bank go through this test first.
bool isBankIndex (const std::vector<slvx4820::FactoryPreset>& bank, int index) noexcept
{
    return index >= 0 && index < static_cast<int> (bank.size());
}

// Headings carry ID 0, the value presetMenuCommandFor treats as nothing chosen.
PresetMenuEntry heading (const juce::String& text)
{
    return { PresetMenuEntry::Kind::sectionHeading, text, 0, true };
}

PresetMenuEntry item (const juce::String& text, int id, bool enabled = true)
{
    return { PresetMenuEntry::Kind::item, text, id, enabled };
}

juce::String withName (const char* command, const juce::String& name)
{
    return name.isEmpty() ? juce::String (command) : juce::String (command) + " " + name;
}

// User preset i >= 1000 takes 2000 + i: its ID steps over the block of the commands.
constexpr int userPresetsBeforeCommands = presetMenuIds::lastUserPresetBeforeCommands - presetMenuIds::firstUserPreset + 1;
// The first block holds 1999 - 1000 + 1 = 1000 files, so the shift is 3000 - 1000 = 2000 and file
// 1000 gets ID 3000.
constexpr int userPresetIdShiftAfterCommands = presetMenuIds::firstUserPresetAfterCommands - userPresetsBeforeCommands;
} // namespace

//==============================================================================
int userPresetMenuId (int index) noexcept
{
    if (index < 0)
        return 0;

    if (index < userPresetsBeforeCommands)
        return presetMenuIds::firstUserPreset + index;

    // Tested by subtraction, because adding first could overflow a signed int. The last index that
    // still gets an ID is the largest int minus 2000.
    if (index > std::numeric_limits<int>::max() - userPresetIdShiftAfterCommands)
        return 0;

    return userPresetIdShiftAfterCommands + index;
}

// The inverse of userPresetMenuId: 1999 gives 999 and 3000 gives 1000. IDs from 2000 to 2999,
// where the commands live, match neither block and give -1.
int userPresetIndexForMenuId (int id) noexcept
{
    if (id >= presetMenuIds::firstUserPreset && id <= presetMenuIds::lastUserPresetBeforeCommands)
        return id - presetMenuIds::firstUserPreset;

    if (id >= presetMenuIds::firstUserPresetAfterCommands)
        return id - userPresetIdShiftAfterCommands;

    return -1;
}

std::vector<PresetMenuEntry> buildPresetMenu (const std::vector<slvx4820::FactoryPreset>& bank,
                                              const std::vector<int>& displayOrder,
                                              const juce::Array<juce::File>& userPresetFiles,
                                              const juce::String& currentUserPresetName)
{
    std::vector<PresetMenuEntry> menu;
    juce::String lastCategory;

    for (const auto index : displayOrder)
    {
        // An entry of the display order that is not in the bank is skipped, and the others keep
        // their IDs because those come from the bank index.
        if (! isBankIndex (bank, index))
            continue;

        const auto& preset = bank[static_cast<size_t> (index)];

        // The category presets 1..28 follow the artist presets under their own banner.
        if (index == 1)
            menu.push_back (heading ("FACTORY"));

        // A heading is added whenever the category differs from that of the preset before it, so a
        // category split up by the display order is headed again each time it returns. A preset
        // without a category gets no heading but still resets lastCategory.
        if (preset.category.isNotEmpty() && preset.category != lastCategory)
            menu.push_back (heading (preset.category));

        lastCategory = preset.category;
        menu.push_back (item (preset.name, index + 1));
    }

    if (! userPresetFiles.isEmpty())
    {
        menu.push_back (heading ("USER"));

        for (int i = 0; i < userPresetFiles.size(); ++i)
        {
            const auto id = userPresetMenuId (i);

            // Once one index is too large for an ID, all later ones are too, so the loop can stop.
            if (id == 0)
                break;

            menu.push_back (item (userPresetFiles.getReference (i).getFileNameWithoutExtension(), id));
        }
    }

    menu.push_back ({ PresetMenuEntry::Kind::separator, {}, 0, true });

    const bool hasUserPreset = currentUserPresetName.isNotEmpty();
    menu.push_back (item ("Save As...", presetMenuIds::saveAs));
    menu.push_back (item (withName ("Overwrite", currentUserPresetName), presetMenuIds::overwrite, hasUserPreset));
    menu.push_back (item (withName ("Delete", currentUserPresetName), presetMenuIds::remove, hasUserPreset));
    menu.push_back (item ("Open Presets Folder", presetMenuIds::openFolder));
    return menu;
}

// The ranges are tried in order: factory presets, user presets, then commands. This needs fewer
// than 1000 factory presets, since a larger bank would claim the IDs of the first user presets.
PresetMenuCommand presetMenuCommandFor (int id, int factoryPresetCount, int userPresetCount) noexcept
{
    using Kind = PresetMenuCommand::Kind;

    if (id < 1)
        return { Kind::none, -1 };

    if (id <= factoryPresetCount)
        return { Kind::factoryPreset, id - 1 };

    // A user ID beyond the listed files asks only for a refresh: with 3 files, ID 1004 means index
    // 4 and has no target.
    if (const auto index = userPresetIndexForMenuId (id); index >= 0)
        return index < userPresetCount ? PresetMenuCommand { Kind::userPreset, index } : PresetMenuCommand { Kind::refreshOnly, -1 };

    switch (id)
    {
        case presetMenuIds::saveAs:     return { Kind::saveAs, -1 };
        case presetMenuIds::overwrite:  return { Kind::overwrite, -1 };
        case presetMenuIds::remove:     return { Kind::remove, -1 };
        case presetMenuIds::openFolder: return { Kind::openFolder, -1 };
        default:                        return { Kind::refreshOnly, -1 };
    }
}

//==============================================================================
PresetHeaderView describePresetHeader (const std::vector<slvx4820::FactoryPreset>& bank, const PresetHeaderInputs& inputs)
{
    PresetHeaderView view;
    const auto index = inputs.factoryPresetIndex;
    const bool valid = isBankIndex (bank, index);

    // Chosen by the factory index alone, so a user preset's name does not alter the tooltip.
    view.tooltip = valid ? bank[static_cast<size_t> (index)].description : juce::String (customPresetTooltip);
    view.description = view.tooltip + editedMarkSuffix;

    // A user preset name takes precedence over the factory index. selectedId stays 0 here and in
    // the edited case below, because a selected item would show its plain menu name and leave no
    // room for the asterisk.
    if (inputs.userPresetName.isNotEmpty())
    {
        view.selectedId = 0;
        view.textWhenNothingSelected = inputs.userPresetName + (inputs.dirty ? " *" : "");
    }
    else if (inputs.dirty && valid)
    {
        view.selectedId = 0;
        view.textWhenNothingSelected = bank[static_cast<size_t> (index)].name + " *";
    }
    else
    {
        // A clean factory preset shows its own menu item.
        view.textWhenNothingSelected = "Custom";
        // The menu ID is the bank index plus one: index 4 selects item 5. An index outside the
        // bank selects nothing, and the box reads "Custom".
        view.selectedId = valid ? index + 1 : 0;
    }

    // A negative neighbour means there is none in that direction. Without a valid factory preset
    // there is no place to step from, so both arrows are off.
    view.previousEnabled = valid && slvx4820::adjacentFactoryPresetIndex (index, -1) >= 0;
    view.nextEnabled = valid && slvx4820::adjacentFactoryPresetIndex (index, +1) >= 0;
    return view;
}

juce::String shownPresetBoxText (const std::vector<slvx4820::FactoryPreset>& bank, const PresetHeaderView& view)
{
    // A selectedId of 0 becomes -1, which is no bank index, so the text for nothing selected is
    // used.
    const auto index = view.selectedId - 1;
    return isBankIndex (bank, index) ? bank[static_cast<size_t> (index)].name : view.textWhenNothingSelected;
}

juce::String undoButtonDescription (bool canUndo, const juce::String& undoDescription)
{
    return canUndo && undoDescription.isNotEmpty() ? "Undo: " + undoDescription : juce::String ("Undo");
}

juce::String redoButtonDescription (bool canRedo, const juce::String& redoDescription)
{
    return canRedo && redoDescription.isNotEmpty() ? "Redo: " + redoDescription : juce::String ("Redo");
}

bool isSizeBoxPercent (int percent) noexcept
{
    return std::find (std::begin (sizeBoxPercents), std::end (sizeBoxPercents), percent) != std::end (sizeBoxPercents);
}

//==============================================================================
void UserPresetSource::remember (const juce::String& name, const juce::File& file)
{
    // Name and file are replaced together, since fileFor trusts the file only while the name still
    // matches.
    rememberedName = name;
    rememberedFile = file;
}

void UserPresetSource::forget()
{
    rememberedName = {};
    rememberedFile = juce::File();
}

juce::File UserPresetSource::fileFor (const juce::String& currentName, const juce::File& folder) const
{
    if (currentName.isEmpty())
        return {};

    // The file is looked for on each call because it can be moved or deleted outside the plug-in.
    // An empty remembered name cannot match here, as an empty current name has already returned.
    if (currentName == rememberedName && rememberedFile.existsAsFile())
        return rememberedFile;

    const auto saved = slvx4820::userPresetFileInFolder (folder, slvx4820::sanitiseUserPresetName (currentName));
    return saved.existsAsFile() ? saved : juce::File();
}

juce::String UserPresetSource::saveNameFor (const juce::File& file, const juce::File& folder)
{
    const auto name = file.getFileNameWithoutExtension();
    const auto clean = slvx4820::sanitiseUserPresetName (name);

    // Checks the round trip: the cleaned name must lead back to this very file. A file in another
    // folder, or one whose name cleaning would alter, fails, because a save would write a
    // different file beside it.
    if (clean.isEmpty() || slvx4820::userPresetFileInFolder (folder, clean) != file)
        return {};

    return clean;
}

juce::String deleteUserPresetQuestion (const juce::String& presetName, const juce::File& file)
{
    const auto quotedName = "\"" + presetName + "\"";

    if (file.getFileNameWithoutExtension() == presetName)
        return "Delete the user preset " + quotedName + "? This moves the file to the trash.";

    return "Delete the user preset " + quotedName + "? This moves its file \"" + file.getFileName() + "\" to the trash.";
}

// Compares the files, not the typed text, so two spellings that clean to the same name count as
// the same preset. A name that cleans to nothing has no file to replace and gives false.
bool saveAsReplacesOtherPreset (const juce::String& typedName, const juce::File& folder, const juce::File& currentPresetFile)
{
    const auto clean = slvx4820::sanitiseUserPresetName (typedName);

    if (clean.isEmpty())
        return false;

    const auto target = slvx4820::userPresetFileInFolder (folder, clean);
    return target.existsAsFile() && target != currentPresetFile;
}

} // namespace slvx4820::ui::detail
