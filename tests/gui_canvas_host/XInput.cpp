/*
 * Sends pointer motion and button events to the X server over its own display connection, using
 * functions looked up in libX11 and libXtst at run time. If a library or function is missing,
 * isAvailable() stays false. Callers must check it first, because the event methods call through
 * the looked-up pointers directly.
 */
#include "gui_canvas_host/XInput.h"

#include <dlfcn.h>

namespace slvx4820::test
{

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
    // A non-null display implies closeDisplay was found. It points into libX11, so the connection
    // closes before that library is unloaded.
    if (display != nullptr)
        closeDisplay (display);

    if (xtst != nullptr)
        ::dlclose (xtst);

    if (x11 != nullptr)
        ::dlclose (x11);
}

void XInput::moveTo (juce::Point<int> screenPosition)
{
    position = screenPosition;
    nudgedAside = false;
    fakeMotion (display, -1, position.x, position.y, 0);
    flush();
}

void XInput::nudge()
{
    nudgedAside = ! nudgedAside;
    // From x = 100, successive nudges send 101, 100, 101; moveTo() restarts that sequence.
    fakeMotion (display, -1, position.x + (nudgedAside ? 1 : 0), position.y, 0);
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
    // Xlib buffers requests, so an unflushed event could stay in this process.
    flushDisplay (display);
}

} // namespace slvx4820::test
