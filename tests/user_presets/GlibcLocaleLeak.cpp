// glibc keeps the LOCPATH search list that setlocale and newlocale build when LOCPATH is set
// and never frees it. The decimal-comma locale tests set LOCPATH when the machine has no such
// locale installed; this tells LeakSanitizer (when the tests run under it) about that one leak.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\nleak:__argz_create_sep\n";
}
