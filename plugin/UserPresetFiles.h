#pragma once

#include <juce_core/juce_core.h>

namespace slvx4820
{

/** File name extension of user preset files, with its dot. */
inline constexpr const char* userPresetFileExtension = ".slvx4820preset";

/** Longest user preset name, in characters (Unicode code points). */
inline constexpr int maxUserPresetNameLength = 60;

/** Cleans a user preset name typed by the user or read from host state: drops control
    characters (below U+0020 and U+007F) and the path separators '/', ':' and '\', trims white
    space, and keeps at most maxUserPresetNameLength characters (trimming the end again).
    @returns the cleaned name, empty when nothing usable is left.
*/
juce::String sanitiseUserPresetName (const juce::String& name);

/** The folder that holds the user's preset files: the VST3 user preset folder
    "~/.vst3/presets/Orvalin/Selvane" on Linux, "~/Library/Audio/Presets/Orvalin/Selvane" on
    macOS. It is not created here. */
juce::File userPresetFolder();

/** The preset file for a cleaned name inside folder: the name is used as a plain file name
    (a leading '~' or '.' has no special meaning).
    @returns the file, or a default juce::File when the name is empty or the resulting path
             would not lie directly inside folder.
*/
juce::File userPresetFileInFolder (const juce::File& folder, const juce::String& cleanName);

/** True when file lies directly inside folder and has the preset file extension (whether or
    not it exists). */
bool isUserPresetFileInFolder (const juce::File& folder, const juce::File& file);

/** The preset files directly inside folder (no sub-folders, nothing else), sorted by file name
    without extension, ignoring case. Empty when folder is not a folder. */
juce::Array<juce::File> findUserPresetFiles (const juce::File& folder);

/** Moves a file to the user's trash so that it can be restored.

    On Linux the file goes to the freedesktop home trash ($XDG_DATA_HOME/Trash, by default
    ~/.local/share/Trash), whose "files" and "info" folders are created when missing, with the
    ".trashinfo" record that file managers need to restore it. Elsewhere JUCE's
    juce::File::moveToTrash is used.
    @returns true when the file was moved.
*/
bool moveFileToTrash (const juce::File& file);

} // namespace slvx4820
