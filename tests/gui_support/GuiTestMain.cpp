#include "gui_support/GuiTestSupport.h"
#include "tools/display/BareDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
juce::File& homeFolder()
{
    static juce::File folder;
    return folder;
}

/** Points HOME at a fresh temporary folder before JUCE reads it, so that user presets and
    settings written by a test never reach the real home folder. */
juce::File makeTemporaryHome()
{
    char pattern[] = "/tmp/selvane-gui-home-XXXXXX";
    const char* made = ::mkdtemp (pattern);
    if (made == nullptr)
        return {};

    ::setenv ("HOME", made, 1);
    return juce::File (made);
}
} // namespace

juce::File slvx4820::test::gui::temporaryHome()
{
    return homeFolder();
}

// Every GUI test binary runs with JUCE's GUI and message manager initialised on this thread,
// which is the message thread.
int main (int argc, char** argv)
{
    homeFolder() = makeTemporaryHome();
    if (homeFolder() == juce::File())
        return 2;

    if (! slvx4820::display::prepareBareDisplay())
    {
        std::fprintf (stderr, "No display: run the GUI tests under xvfb-run -a\n");
        return 2;
    }

    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    homeFolder().deleteRecursively();
    return result;
}

// glibc's LOCPATH search list (see tests/support/TestMain.cpp) and the X11 and font libraries'
// process-lifetime caches are not leaks of ours.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:argz_add_sep\nleak:argz_create_sep\nleak:libX11.so\nleak:libfontconfig.so\nleak:libfreetype.so\n";
}
