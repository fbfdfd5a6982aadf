#pragma once

// Under a bare Xvfb no window manager has created the WM_* and _NET_WM_* atoms. JUCE looks some
// of them up without creating them and then writes the missing ones (atom 0) into a new
// window's WM_PROTOCOLS list, which makes the X server refuse the request and Xlib end the
// process. Creating those atoms before JUCE opens its display lets a test or benchmark put real
// windows on the desktop. The connection stays open: Xvfb forgets its atoms when its last
// client leaves.
#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

namespace slvx4820::test
{

inline bool createWindowManagerAtoms()
{
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Flush = int (*) (void*);

    if (std::getenv ("DISPLAY") == nullptr)
        return false;

    auto* library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;

    auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (library, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (::dlsym (library, "XInternAtom"));
    auto flush = reinterpret_cast<Flush> (::dlsym (library, "XFlush"));
    if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr)
        return false;

    auto* display = openDisplay (nullptr);
    if (display == nullptr)
        return false;

    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE" })
        internAtom (display, name, 0);

    flush (display);
    return true;
}

} // namespace slvx4820::test
