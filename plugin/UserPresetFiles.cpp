#include "plugin/UserPresetFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace slvx4820
{

namespace
{
    bool isDroppedFromPresetName (juce::juce_wchar c) noexcept
    {
        return c < 0x20 || c == 0x7f || c == '/' || c == ':' || c == '\\';
    }

   #if JUCE_LINUX || JUCE_BSD
    juce::File freedesktopHomeTrash()
    {
        const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

        // The XDG base-directory rules ignore a relative XDG_DATA_HOME.
        if (juce::File::isAbsolutePath (dataHome))
            return juce::File (dataHome).getChildFile ("Trash");

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
    }

    // Trash info records hold the original path as a URI path: every byte outside the unreserved
    // set and '/' is percent-encoded.
    juce::String encodeTrashInfoPath (const juce::String& path)
    {
        juce::String encoded;

        for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
        {
            const auto c = static_cast<unsigned char> (*p);

            if (juce::CharacterFunctions::isLetterOrDigit (static_cast<char> (c)) && c < 0x80)
                encoded << static_cast<char> (c);
            else if (c == '-' || c == '_' || c == '.' || c == '~' || c == '/')
                encoded << static_cast<char> (c);
            else
                encoded << "%" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2).toUpperCase();
        }

        return encoded;
    }

    juce::String trashInfoRecord (const juce::File& original)
    {
        const auto now = juce::Time::getCurrentTime();
        return "[Trash Info]\nPath=" + encodeTrashInfoPath (original.getFullPathName())
             + "\nDeletionDate=" + now.formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    }

    bool moveToFreedesktopTrash (const juce::File& file)
    {
        const auto trash = freedesktopHomeTrash();
        const auto filesFolder = trash.getChildFile ("files");
        const auto infoFolder = trash.getChildFile ("info");

        if (! filesFolder.createDirectory() || ! infoFolder.createDirectory())
            return false;

        // The trashed name must be free in "files" and its record name free in "info".
        auto target = filesFolder.getChildFile (file.getFileName());

        for (int attempt = 2; target.exists() || infoFolder.getChildFile (target.getFileName() + ".trashinfo").exists(); ++attempt)
        {
            if (attempt > 1000)
                return false;

            target = filesFolder.getChildFile (file.getFileNameWithoutExtension() + " " + juce::String (attempt)
                                               + file.getFileExtension());
        }

        const auto info = infoFolder.getChildFile (target.getFileName() + ".trashinfo");

        if (! info.replaceWithText (trashInfoRecord (file), false, false, "\n"))
            return false;

        if (file.moveFileTo (target))
            return true;

        info.deleteFile();
        return false;
    }
   #endif
} // namespace

//==============================================================================
juce::String sanitiseUserPresetName (const juce::String& name)
{
    std::vector<juce::juce_wchar> kept;
    kept.reserve (static_cast<size_t> (name.length()) + 1);

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (! isDroppedFromPresetName (c))
            kept.push_back (c);
    }

    kept.push_back (0);

    auto cleaned = juce::String (juce::CharPointer_UTF32 (kept.data())).trim();

    if (cleaned.length() > maxUserPresetNameLength)
        cleaned = cleaned.substring (0, maxUserPresetNameLength).trimEnd();

    return cleaned;
}

juce::File userPresetFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

   #if JUCE_MAC
    return home.getChildFile ("Library/Audio/Presets/Orvalin/Selvane");
   #else
    return home.getChildFile (".vst3/presets/Orvalin/Selvane");
   #endif
}

juce::File userPresetFileInFolder (const juce::File& folder, const juce::String& cleanName)
{
    if (cleanName.isEmpty() || folder == juce::File())
        return {};

    // Joined by hand: juce::File::getChildFile would read a leading '~' as the home folder.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + cleanName
                           + userPresetFileExtension);

    if (file.getParentDirectory() != folder)
        return {};

    return file;
}

bool isUserPresetFileInFolder (const juce::File& folder, const juce::File& file)
{
    return folder != juce::File() && file.getParentDirectory() == folder
        && file.getFileName().endsWith (userPresetFileExtension)
        && file.getFileName().length() > juce::String (userPresetFileExtension).length();
}

juce::Array<juce::File> findUserPresetFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    // A library can hold tens of thousands of files, listed each time the preset menu opens.
    // JUCE's directory iterator asks for every entry's status and write access; the entry
    // type the folder listing already gives is enough, except for links, which are followed.
    // Like JUCE's listing of files, it keeps every entry that is not a folder.
    struct ListedFile
    {
        juce::String sortName;
        juce::File file;
    };

    std::vector<ListedFile> listed;
    const auto wildcard = juce::String ("*") + userPresetFileExtension;
    const auto ignoreCase = ! juce::File::areFileNamesCaseSensitive();
    std::error_code error;

    for (std::filesystem::directory_iterator entry (folder.getFullPathName().toStdString(), error), end;
         ! error && entry != end; entry.increment (error))
    {
        const auto name = juce::String::fromUTF8 (entry->path().filename().string().c_str());
        std::error_code typeError;

        if (! name.matchesWildcard (wildcard, ignoreCase) || entry->is_directory (typeError))
            continue;

        const juce::File file (juce::String::fromUTF8 (entry->path().string().c_str()));
        listed.push_back ({ file.getFileNameWithoutExtension(), file });
    }

    // Each name cut from its extension once, not in every comparison.
    std::sort (listed.begin(), listed.end(), [] (const ListedFile& a, const ListedFile& b)
    {
        const auto order = a.sortName.compareIgnoreCase (b.sortName);
        return order != 0 ? order < 0 : a.file.getFileName() < b.file.getFileName();
    });

    juce::Array<juce::File> files;
    files.ensureStorageAllocated (static_cast<int> (listed.size()));

    for (auto& item : listed)
        files.add (std::move (item.file));

    return files;
}

bool moveFileToTrash (const juce::File& file)
{
   #if JUCE_LINUX || JUCE_BSD
    return moveToFreedesktopTrash (file);
   #else
    return file.moveToTrash();
   #endif
}

} // namespace slvx4820
