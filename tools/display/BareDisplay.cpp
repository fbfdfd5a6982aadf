#include "tools/display/BareDisplay.h"

#include <X11/Xlib.h>

namespace slvx4820::display
{

namespace
{
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }
} // namespace

bool prepareBareDisplay()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const char* const names[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_SKIP_TASKBAR",
        "_NET_WM_STATE_ABOVE",
    };

    for (const auto* name : names)
        XInternAtom (display, name, False);

    // JUCE installs its error handler only in stand-alone applications; a host installs its own.
    // Xlib's default one ends the process on any error, including the harmless ones of an
    // embedded window that went with its parent before its owner destroyed it.
    XSetErrorHandler (ignoreXError);

    // The connection stays open for the life of the process: an X server resets, and forgets
    // its atoms, when its last client disconnects.
    XSync (display, False);
    return true;
}

} // namespace slvx4820::display
