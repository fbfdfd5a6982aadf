#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** Helpers for the GUI test executables (tests/gui_*): each links this library, whose main
    initialises JUCE's GUI and message manager and points HOME at a temporary folder, so that no
    test touches the real user preset folder. They run under a display (xvfb-run -a). */
namespace slvx4820::test::gui
{

//==============================================================================
// Mouse events, sent straight to a component's own handlers from the desktop's main mouse
// source. Positions are in the target's local coordinates.

/** A mouse event on `target` at `position`. `downPosition` is where the press happened (for
    drags); `clicks` counts the clicks of a press. */
juce::MouseEvent mouseEvent (juce::Component& target,
                             juce::Point<float> position,
                             juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                             std::optional<juce::Point<float>> downPosition = std::nullopt,
                             int clicks = 1);

void mouseDown (juce::Component&, juce::Point<float> position, juce::ModifierKeys = juce::ModifierKeys::leftButtonModifier);
void mouseDrag (juce::Component&, juce::Point<float> downPosition, juce::Point<float> position,
                juce::ModifierKeys = juce::ModifierKeys::leftButtonModifier);
void mouseUp (juce::Component&, juce::Point<float> downPosition, juce::Point<float> position,
              juce::ModifierKeys = juce::ModifierKeys::leftButtonModifier);

/** Press and release at one point. */
void click (juce::Component&, juce::Point<float> position, juce::ModifierKeys = juce::ModifierKeys::leftButtonModifier);

/** Press at `from`, drag to `to` in `steps` equal moves, release there. */
void drag (juce::Component&, juce::Point<float> from, juce::Point<float> to, int steps = 1,
           juce::ModifierKeys = juce::ModifierKeys::leftButtonModifier);

void doubleClick (juce::Component&, juce::Point<float> position);
void mouseEnter (juce::Component&, juce::Point<float> position);
void mouseExit (juce::Component&, juce::Point<float> position);
void mouseMove (juce::Component&, juce::Point<float> position);
void mouseWheel (juce::Component&, juce::Point<float> position, float deltaY, juce::ModifierKeys = {});

/** A click on a button as the user makes it: press and release inside it, so that its own
    click handling (toggling, onClick) runs. */
void clickButton (juce::Button&);

/** The first descendant of `parent` with the component name `name`, or null. */
juce::Component* findByName (juce::Component& parent, const juce::String& name);

//==============================================================================
// The message loop.

/** Dispatches messages (async updates, timers, repaints) for `milliseconds`. */
void pumpMessages (int milliseconds);

/** Dispatches messages until `done` is true or `timeoutMs` passes; returns `done()`. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 2000);

/** Dispatches the messages already queued, without waiting for new ones. */
void dispatchPendingMessages();

//==============================================================================
// Windows and pictures.

/** Puts a component on the desktop as a window of its own while alive, so that it is showing
    (timers that run only while visible, peers, hover state). */
class ScopedDesktopWindow
{
public:
    explicit ScopedDesktopWindow (juce::Component& component);
    ~ScopedDesktopWindow();

private:
    juce::Component& component;
    JUCE_DECLARE_NON_COPYABLE (ScopedDesktopWindow)
};

/** The folder that screenshots go to: build/<config>/screenshots. */
juce::File screenshotFolder();

/** Saves a snapshot of `component` (its whole local area, children included) as
    <screenshots>/<name>.png and returns the file; the snapshot is also returned through
    `image` when given. */
juce::File saveScreenshot (juce::Component& component, const juce::String& name, juce::Image* image = nullptr);

/** Paints `component` into a fresh ARGB image of its size (no window needed). */
juce::Image renderComponent (juce::Component& component, float scale = 1.0f);

/** The temporary HOME folder the test main made. */
juce::File temporaryHome();

} // namespace slvx4820::test::gui
