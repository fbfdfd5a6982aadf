/*
 * Redirects the process environment so that code which looks up the home folder works inside a
 * throwaway directory. The constructor saves the old variables before it overwrites them, and the
 * destructor puts them back before it deletes the folder. The environment belongs to the whole
 * process, so objects whose lifetimes overlap must be destroyed in reverse order of construction.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace slvx4820::test
{

/** Points HOME at a fresh temporary folder (and clears XDG_DATA_HOME, so the trash lies under
    it too) for the lifetime of the object; restores both and deletes the folder afterwards. */
class TemporaryHome
{
public:
    // Both variables are read in the initialisers, which run before the body changes them.
    TemporaryHome()
        : previousHome (read ("HOME")),
          previousDataHome (read ("XDG_DATA_HOME")),
          folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("slvx4820-home-", {}, false))
    {
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_DATA_HOME");
    }

    ~TemporaryHome()
    {
        restore ("HOME", previousHome);
        restore ("XDG_DATA_HOME", previousDataHome);
        folder.deleteRecursively();
    }

    const juce::File& get() const noexcept { return folder; }

    juce::File presetFolder() const
    {
       #if JUCE_MAC
        return folder.getChildFile ("Library/Audio/Presets/Orvalin/Selvane");
       #else
        return folder.getChildFile (".vst3/presets/Orvalin/Selvane");
       #endif
    }

    juce::File trashFiles() const { return folder.getChildFile (".local/share/Trash/files"); }
    juce::File trashInfo() const { return folder.getChildFile (".local/share/Trash/info"); }

private:
    static std::optional<std::string> read (const char* name)
    {
        // An unset variable gives null and is kept as nullopt, distinct from one set to an empty
        // string, so that restore() can unset it again.
        if (const auto* value = std::getenv (name))
            return std::string (value);

        return std::nullopt;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    std::optional<std::string> previousHome, previousDataHome;
    juce::File folder;
};

} // namespace slvx4820::test
