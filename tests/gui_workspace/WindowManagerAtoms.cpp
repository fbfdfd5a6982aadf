#include <dlfcn.h>

#include <initializer_list>

// JUCE 7 looks the window-manager protocol atoms up without creating them and then sets a
// property named by the missing atom (0) on every new window, which a bare X server (xvfb-run,
// no window manager) answers with a fatal BadAtom error. Creating the atoms before JUCE connects
// lets these tests put components on screen. libX11 is opened the way JUCE opens it, at run time.
// The connection stays open: an X server with no clients left resets and forgets its atoms.
namespace
{

using Display = struct _XDisplay;
using OpenDisplay = Display* (*) (const char*);
using InternAtom = unsigned long (*) (Display*, const char*, int);

Display* atomKeeper = nullptr;

const bool windowManagerAtomsCreated = []
{
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

    if (x11 == nullptr)
        return false;

    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));

    if (openDisplay == nullptr || internAtom == nullptr)
        return false;

    atomKeeper = openDisplay (nullptr);

    if (atomKeeper == nullptr)
        return false;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_STATE",
                              "WM_CHANGE_STATE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        internAtom (atomKeeper, name, 0);

    return true;
}();

} // namespace
