#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test binary runs with JUCE initialised, as inside a host: the processor posts async
// updates and parameters notify listeners through the message manager.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

// glibc keeps the LOCPATH search list that setlocale and newlocale build when LOCPATH is set
// and never frees it. The decimal-comma locale tests set LOCPATH when the machine has no such
// locale installed; this tells LeakSanitizer (when the tests run under it) about that one leak.
// It lives beside main so that every test binary has it.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:argz_add_sep\nleak:argz_create_sep\n";
}
