#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace slvx4820::test
{

/** Pointer input made by the X server itself (the XTEST extension), as a user's mouse makes it:
    it reaches whichever window lies under the pointer, also one that another copy of JUCE (the
    plug-in's) owns. */
class XInput
{
public:
    XInput();
    ~XInput();

    bool isAvailable() const noexcept { return display != nullptr && fakeMotion != nullptr && fakeButton != nullptr; }

    void moveTo (juce::Point<int> screenPosition);
    void press();
    void release();

    /** Moves the pointer one pixel sideways from where moveTo() put it, or back. */
    void nudge();

private:
    void flush();

    juce::Point<int> position;
    bool nudgedAside = false;

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;

    int (*fakeMotion) (void*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton) (void*, unsigned int, int, unsigned long) = nullptr;
    int (*flushDisplay) (void*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;

    JUCE_DECLARE_NON_COPYABLE (XInput)
};

} // namespace slvx4820::test
