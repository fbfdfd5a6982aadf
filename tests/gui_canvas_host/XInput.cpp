#include "gui_canvas_host/XInput.h"

#include <dlfcn.h>

#include <initializer_list>

namespace slvx4820::test
{

namespace
{

/** A bare X server (Xvfb without a window manager) knows none of the window-manager atoms until
    a client creates them; JUCE looks several up without creating them and then sends requests
    with atom 0, which the server refuses fatally. Creating them before JUCE connects, on a
    connection kept open (the server forgets its atoms when its last client leaves), lets the
    tests open real windows. */
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        auto* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return;

        auto openDisplay = reinterpret_cast<void* (*) (const char*)> (::dlsym (library, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<unsigned long (*) (void*, const char*, int)> (::dlsym (library, "XInternAtom"));

        if (openDisplay == nullptr || internAtom == nullptr)
            return;

        if (auto* connection = openDisplay (nullptr))
            for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                      "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                      "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE_SKIP_TASKBAR",
                                      "_NET_WM_STATE_ABOVE" })
                internAtom (connection, name, 0);
    }
};

const WindowManagerAtoms windowManagerAtoms;

} // namespace

XInput::XInput()
{
    x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    xtst = ::dlopen ("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr || xtst == nullptr)
        return;

    auto openDisplay = reinterpret_cast<void* (*) (const char*)> (::dlsym (x11, "XOpenDisplay"));
    flushDisplay = reinterpret_cast<int (*) (void*)> (::dlsym (x11, "XFlush"));
    closeDisplay = reinterpret_cast<int (*) (void*)> (::dlsym (x11, "XCloseDisplay"));
    fakeMotion = reinterpret_cast<int (*) (void*, int, int, int, unsigned long)> (::dlsym (xtst, "XTestFakeMotionEvent"));
    fakeButton = reinterpret_cast<int (*) (void*, unsigned int, int, unsigned long)> (::dlsym (xtst, "XTestFakeButtonEvent"));

    if (openDisplay != nullptr && flushDisplay != nullptr && closeDisplay != nullptr)
        display = openDisplay (nullptr);
}

XInput::~XInput()
{
    if (display != nullptr)
        closeDisplay (display);

    if (xtst != nullptr)
        ::dlclose (xtst);

    if (x11 != nullptr)
        ::dlclose (x11);
}

void XInput::moveTo (juce::Point<int> screenPosition)
{
    fakeMotion (display, -1, screenPosition.x, screenPosition.y, 0);
    flush();
}

void XInput::press()
{
    fakeButton (display, 1, 1, 0);
    flush();
}

void XInput::release()
{
    fakeButton (display, 1, 0, 0);
    flush();
}

void XInput::flush()
{
    flushDisplay (display);
}

} // namespace slvx4820::test
