#pragma once

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <optional>
#include <string>

namespace slvx4820::test
{

/** Switches the C and the global C++ locale to one that writes and reads decimal commas (as a
    host running in a German or French session may do) for the lifetime of the object.

    When no such locale is installed, one is compiled with localedef into a temporary folder
    and found through LOCPATH; available() is false only when that fails too.
*/
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
        : previousC (std::setlocale (LC_ALL, nullptr)),
          previousCpp (std::locale())
    {
        for (const auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
            if (activate (name))
                return;

        if (buildLocale() && activate ("de_DE.UTF-8"))
            return;
    }

    ~CommaDecimalLocale()
    {
        std::locale::global (previousCpp);
        std::setlocale (LC_ALL, previousC.c_str());
    }

    bool available() const noexcept { return active; }

private:
    bool activate (const char* name)
    {
        if (std::setlocale (LC_ALL, name) == nullptr)
            return false;

        const auto* conventions = std::localeconv();

        if (conventions == nullptr || std::string (conventions->decimal_point) != ",")
            return false;

        try
        {
            std::locale::global (std::locale (name));
        }
        catch (...)
        {
            return false;
        }

        active = true;
        return true;
    }

    // Compiled once per test binary; glibc reads LOCPATH on every setlocale call.
    static bool buildLocale()
    {
        static const bool built = []
        {
            const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("slvx4820-test-locales");

            if (! folder.getChildFile ("de_DE.UTF-8").isDirectory())
            {
                folder.createDirectory();
                const auto command = "localedef -i de_DE -f UTF-8 '" + folder.getChildFile ("de_DE.UTF-8").getFullPathName()
                                   + "' >/dev/null 2>&1";

                if (std::system (command.toRawUTF8()) != 0 && ! folder.getChildFile ("de_DE.UTF-8").isDirectory())
                    return false;
            }

            return ::setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1) == 0;
        }();

        return built;
    }

    std::string previousC;
    std::locale previousCpp;
    bool active = false;
};

} // namespace slvx4820::test
