// A bare X server (Xvfb without a window manager) knows none of the window-manager atoms until
// some client creates them, and JUCE looks several of them up without creating them, then
// sends a property change with atom 0 when it opens a window, which the server refuses with a
// fatal BadAtom. Creating them once, before JUCE connects, lets the tests open real windows.

#include <dlfcn.h>

#include <initializer_list>

namespace
{

struct XServerAtoms
{
    XServerAtoms()
    {
        auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (library, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (::dlsym (library, "XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr)
            return;

        // The connection stays open for the life of the process: a server started for the
        // tests resets, forgetting every atom, when its last client disconnects.
        if (auto* display = openDisplay (nullptr))
        {
            for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                      "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE" })
                internAtom (display, name, 0);
        }
    }
};

const XServerAtoms xServerAtoms;

} // namespace
