#pragma once

namespace slvx4820::display
{

/** Makes a bare X server (Xvfb, no window manager) fit for JUCE windows.

    JUCE looks the window-manager atoms up without creating them (WM_PROTOCOLS, _NET_WM_STATE,
    ...) and then sets window properties with them; on a server where no window manager ever
    created them the lookup gives 0 and the X server aborts the program with BadAtom. Atoms live
    as long as the server, so creating them once, before JUCE opens its own connection, is
    enough for every JUCE copy in the process (the tests' own and a loaded plug-in's). The
    connection that made them stays open, so that the server does not reset in between.

    It also installs an X error handler that ignores errors, as a host does: JUCE installs its
    own only in stand-alone applications, and Xlib's default one ends the process.

    Returns false when no display can be opened. */
bool prepareBareDisplay();

} // namespace slvx4820::display
