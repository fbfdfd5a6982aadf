#pragma once

#include "plugin/FactoryPresets.h"

#include <juce_core/juce_core.h>

#include <vector>

/** What the preset header shows and offers, worked out from the processor's preset state without
    touching a component: the canvas copies the result into its widgets. */
namespace slvx4820::ui::detail
{

//==============================================================================
/** Item IDs of the preset menu. Factory presets use their bank index + 1 (1..39). User preset i
    has 1000 + i for its first thousand files and 2000 + i from then on (3000 upward), so that
    no library, however large, reaches the command IDs 2001..2004. */
namespace presetMenuIds
{
inline constexpr int firstUserPreset = 1000;
inline constexpr int lastUserPresetBeforeCommands = 1999;
inline constexpr int saveAs = 2001;
inline constexpr int overwrite = 2002;
inline constexpr int remove = 2003;
inline constexpr int openFolder = 2004;
inline constexpr int firstUserPresetAfterCommands = 3000;
} // namespace presetMenuIds

/** The menu ID of user preset index (its position in the listed files); 0 for a negative index
    and for one too large for an ID (more than two billion files). */
int userPresetMenuId (int index) noexcept;

/** The user preset index a menu ID stands for; -1 when the ID is not a user preset's. */
int userPresetIndexForMenuId (int id) noexcept;

/** One row of the preset menu. */
struct PresetMenuEntry
{
    enum class Kind
    {
        sectionHeading,
        item,
        separator
    };

    Kind kind = Kind::item;
    juce::String text;
    int id = 0;
    bool enabled = true;
};

/** The preset menu: the factory presets in display order under their category headings ("FACTORY"
    before the first category preset), the user presets under "USER", then the commands. Overwrite
    and Delete name the current user preset and are disabled without one.
    @param userPresetFiles  the listed user preset files, in menu order (IDs: userPresetMenuId) */
std::vector<PresetMenuEntry> buildPresetMenu (const std::vector<slvx4820::FactoryPreset>& bank,
                                              const std::vector<int>& displayOrder,
                                              const juce::Array<juce::File>& userPresetFiles,
                                              const juce::String& currentUserPresetName);

//==============================================================================
/** What choosing a menu item asks for. */
struct PresetMenuCommand
{
    enum class Kind
    {
        none,          // nothing chosen: not even a refresh
        factoryPreset, // index = bank index
        userPreset,    // index = position in the listed user preset files
        saveAs,
        overwrite,
        remove,
        openFolder,
        refreshOnly // an ID without a target
    };

    Kind kind = Kind::none;
    int index = -1;
};

PresetMenuCommand presetMenuCommandFor (int id, int factoryPresetCount, int userPresetCount) noexcept;

//==============================================================================
/** The processor's preset state as the header reads it. */
struct PresetHeaderInputs
{
    int factoryPresetIndex = -1;
    juce::String userPresetName;
    bool dirty = false; // the current factory or user preset was edited
};

/** The preset box and arrows for one preset state. */
struct PresetHeaderView
{
    juce::String textWhenNothingSelected; // the box shows this while selectedId is 0
    int selectedId = 0;                   // menu item to select, 0 for none
    juce::String tooltip;
    juce::String description;
    bool previousEnabled = false;
    bool nextEnabled = false;
};

PresetHeaderView describePresetHeader (const std::vector<slvx4820::FactoryPreset>& bank, const PresetHeaderInputs& inputs);

/** The text the preset box shows for a view: the selected factory preset's name, else the text
    for nothing selected. */
juce::String shownPresetBoxText (const std::vector<slvx4820::FactoryPreset>& bank, const PresetHeaderView& view);

/** Descriptions of the undo and redo buttons: "Undo: " or "Redo: " and the step's name, or just
    "Undo" or "Redo" when there is nothing to name. */
juce::String undoButtonDescription (bool canUndo, const juce::String& undoDescription);
juce::String redoButtonDescription (bool canRedo, const juce::String& redoDescription);

/** The window sizes the size box lists, in percent. */
inline constexpr int sizeBoxPercents[] { 75, 100, 125, 150, 200 };

bool isSizeBoxPercent (int percent) noexcept;

//==============================================================================
/** Remembers which file the current user preset was loaded from or saved to, so that Overwrite
    and Delete act on that file and not on another one that merely shows the same name. */
class UserPresetSource
{
public:
    /** Call after a successful load or save: name is the processor's current user preset name. */
    void remember (const juce::String& name, const juce::File& file);

    void forget();

    /** The file behind the current user preset currentName: the remembered file while the name is
        still the one it was remembered with and the file exists; otherwise (the name came back
        with an A/B switch or the host's state) the file a save of that name writes, when it
        exists. A default juce::File when there is none. */
    juce::File fileFor (const juce::String& currentName, const juce::File& folder) const;

    /** The file name (without extension) to save under so that the save replaces file; empty
        when the file's name does not survive name cleaning (it was not written by a save). */
    static juce::String saveNameFor (const juce::File& file, const juce::File& folder);

private:
    juce::String rememberedName;
    juce::File rememberedFile;
};

/** The question the Delete dialog asks about the user preset presetName, whose file is file. The
    file is named as well when its name differs from the preset's (a file renamed outside the
    plug-in), since that file is what goes to the trash. */
juce::String deleteUserPresetQuestion (const juce::String& presetName, const juce::File& file);

/** Whether Save As of typedName must ask before it replaces an existing preset file: it does when
    the file the save writes exists and is not the current preset's own file. */
bool saveAsReplacesOtherPreset (const juce::String& typedName, const juce::File& folder, const juce::File& currentPresetFile);

} // namespace slvx4820::ui::detail
