/*
 * Stands in for a user in GUI tests: it builds synthetic JUCE mouse events and hands them straight
 * to a component's handlers, runs the message queue by hand, and turns components into pictures.
 * The pointer helpers share one event builder, and the longer gestures are composed from press,
 * move and release. Handlers run synchronously inside the call, but work they post, such as async
 * updates and timers, waits until one of the dispatch functions runs. Those functions therefore
 * belong on the message thread, between an action and the check of its delayed effect.
 */
#include "gui_support/GuiTestSupport.h"

namespace juce
{
// JUCE's own queue step on Linux; the test binaries share the plug-in's JUCE build, which has
// no modal loops and so no runDispatchLoopUntil.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace slvx4820::test::gui
{

juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers,
                             std::optional<juce::Point<float>> downPosition, int clicks)
{
    // The same time serves as event time and press time, so a handler that asks how long the
    // button was held gets zero.
    const auto now = juce::Time::getCurrentTime();
    // Without a press position the event counts as pressed where it is, so the dragged flag below
    // is false. The flag compares the two points only: a drag that comes back exactly to its start
    // also reports no movement.
    const auto pressedAt = downPosition.value_or (position);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             modifiers,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &target,
                             &target,
                             now,
                             pressedAt,
                             now,
                             clicks,
                             pressedAt != position);
}

void mouseDown (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    target.mouseDown (mouseEvent (target, position, modifiers));
}

void mouseDrag (juce::Component& target, juce::Point<float> downPosition, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // The argument order changes here: the builder takes the current position first and the press
    // position last.
    target.mouseDrag (mouseEvent (target, position, modifiers, downPosition));
}

void mouseUp (juce::Component& target, juce::Point<float> downPosition, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    target.mouseUp (mouseEvent (target, position, modifiers, downPosition));
}

void click (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    mouseDown (target, position, modifiers);
    mouseUp (target, position, position, modifiers);
}

void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, int steps, juce::ModifierKeys modifiers)
{
    mouseDown (target, from, modifiers);

    // Zero or negative steps still give one move, which also keeps the division below from
    // dividing by zero.
    const auto moves = std::max (1, steps);
    // Counting starts at 1, so the press point is not sent again as a move, and the last fraction
    // is exactly 1. From x = 0 to 100 in 4 steps the moves land on 25, 50, 75 and 100.
    for (int i = 1; i <= moves; ++i)
        mouseDrag (target, from, from + (to - from) * (static_cast<float> (i) / static_cast<float> (moves)), modifiers);

    mouseUp (target, from, to, modifiers);
}

void doubleClick (juce::Component& target, juce::Point<float> position)
{
    // This calls the double-click handler alone, with a click count of 2; no presses or releases
    // come before it.
    target.mouseDoubleClick (mouseEvent (target, position, juce::ModifierKeys::leftButtonModifier, std::nullopt, 2));
}

void mouseEnter (juce::Component& target, juce::Point<float> position)
{
    // Empty modifiers mean that no mouse button is held, as for a pointer that merely hovers.
    target.mouseEnter (mouseEvent (target, position, {}));
}

void mouseExit (juce::Component& target, juce::Point<float> position)
{
    target.mouseExit (mouseEvent (target, position, {}));
}

void mouseMove (juce::Component& target, juce::Point<float> position)
{
    target.mouseMove (mouseEvent (target, position, {}));
}

void mouseWheel (juce::Component& target, juce::Point<float> position, float deltaY, juce::ModifierKeys modifiers)
{
    // JUCE's wheel struct has no default values, so each field is set before use.
    juce::MouseWheelDetails wheel;
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    target.mouseWheelMove (mouseEvent (target, position, modifiers), wheel);
}

void clickButton (juce::Button& button)
{
    // A button counts a press and a release as a click when it is visible and enabled.
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    mouseDown (button, centre);
    mouseUp (button, centre, centre);
}

// Depth first: a child's whole subtree is searched before its next sibling, so with duplicate
// names a deep match under an early child wins over a shallow one under a later child. The
// parent's own name is not tested.
juce::Component* findByName (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == name)
            return child;

        if (auto* found = findByName (*child, name))
            return found;
    }

    return nullptr;
}

//==============================================================================
void dispatchPendingMessages()
{
    // Passing true makes the queue step return false once nothing is pending, which ends the loop.
    // The cap of 10000 ends it too when handlers keep posting new messages.
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

void pumpMessages (int milliseconds)
{
    // A negative duration counts as zero. The loop tests the time at its end, so even then one
    // queue step runs.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (std::max (0, milliseconds));

    do
    {
        // Sleeping only when the queue was empty drains a backlog at full speed without spinning
        // while idle.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// The condition is tested before anything is dispatched, so one that already holds returns at once
// and leaves the queue untouched. It may be called many times and should have no side effects.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (std::max (0, timeoutMs));

    while (! done())
    {
        // On timeout the condition gets one last test, so a result that arrived just before the
        // deadline still counts.
        if (juce::Time::getMillisecondCounter() >= end)
            return done();

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

//==============================================================================
ScopedDesktopWindow::ScopedDesktopWindow (juce::Component& c)
    : component (c)
{
    // A component shows only when it is visible and has a window, so both calls are needed. The
    // component is held by reference and must outlive this object.
    component.addToDesktop (0);
    component.setVisible (true);
}

ScopedDesktopWindow::~ScopedDesktopWindow()
{
    // This removes the window only; the component keeps its visible flag.
    component.removeFromDesktop();
}

juce::File screenshotFolder()
{
   #ifdef SELVANE_SCREENSHOT_DIR
    return juce::File (SELVANE_SCREENSHOT_DIR);
   #else
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("selvane-screenshots");
   #endif
}

juce::Image renderComponent (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::File saveScreenshot (juce::Component& component, const juce::String& name, juce::Image* image)
{
    // The picture is handed to the caller before the file is written, so it is available even when
    // saving fails.
    const auto snapshot = renderComponent (component);
    if (image != nullptr)
        *image = snapshot;

    const auto folder = screenshotFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // A JUCE file stream opens an existing file at its end, so without this delete the new picture
    // would be appended to the old one.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    // Failure gives an empty File instead of stopping the test.
    if (! stream.openedOk() || ! png.writeImageToStream (snapshot, stream))
        return {};

    return file;
}

} // namespace slvx4820::test::gui
