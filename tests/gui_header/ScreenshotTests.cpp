/*
 * Renders the editor to image files in three states: meters moving, preset menu open and Save
 * dialog open. The menu and the dialog are desktop windows of their own, so their pictures are
 * drawn over the editor's before saving. There is no fixture, so each test builds its own editor.
 */
#include "gui_header/HeaderTestSupport.h"

namespace
{

using namespace slvx4820::test;
namespace gui = slvx4820::test::gui;

/** Puts the snapshot of a popup window (another desktop window) into a snapshot of the editor,
    where it stands on the screen. */
void drawOtherWindowsOver (juce::Image& image, juce::Component& editor)
{
    juce::Graphics g (image);
    const auto origin = editor.getScreenPosition();

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
    {
        auto* window = juce::Desktop::getInstance().getComponent (i);

        if (window == nullptr || window == editor.getTopLevelComponent() || ! window->isVisible())
            continue;

        const auto snapshot = gui::renderComponent (*window);
        // Subtracting the editor's screen position turns a screen position into one in the image:
        // a window at x = 340 over an editor at x = 300 is drawn at x = 40.
        g.drawImageAt (snapshot, window->getScreenX() - origin.x, window->getScreenY() - origin.y);
    }
}

void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = gui::screenshotFolder().getChildFile (name + ".png");
    gui::screenshotFolder().createDirectory();
    // A FileOutputStream opened on an existing file appends to it, which would leave the old
    // picture at the front.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

TEST (HeaderScreenshots, MetersMovingWithAudio)
{
    OpenEditor open;
    // With the timer stopped, the meters advance only on the tick() calls below, one after each
    // processed sine.
    open.inspect().stopTimer();
    open.setParameter ("comp.thresholdDb", -24.0f);
    open.setParameter ("gate.bypass", 0.0f);
    open.setParameter ("gate.thresholdDb", -4.0f);

    // A level that rises and falls, as music does.
    for (int i = 0; i < 90; ++i)
    {
        // The level swings between 0.15 and 0.75, as the sine's magnitude runs from 0 to 1.
        open.processSine (0.15f + 0.6f * (float) std::abs (std::sin (i * 0.11)));
        open.tick();
    }

    open.processSine (1.1f);
    open.tick();

    auto& knob = open.inspect().knob ("comp.thresholdDb");
    open.canvas->mouseEnter (gui::mouseEvent (knob, knob.getLocalBounds().getCentre().toFloat(), {}));

    EXPECT_GT (open.inspect().grNeedle().getFrame(), 0);
    EXPECT_NE (open.inspect().gateKeyMeter().getState().litMask, 0);
    EXPECT_GT (open.inspect().levelBars().getState().levelDb[0], -20.0f);

    gui::saveScreenshot (*open.editor, "header_meters_moving");
}

TEST (HeaderScreenshots, PresetMenuOpen)
{
    OpenEditor open;
    juce::String error;
    ASSERT_TRUE (open.processor.saveUserPreset ("My Lead Vocal", error));
    open.processor.loadFactoryPreset (3);
    open.tick();

    // Rendered at once: a menu closes itself on its first timer tick in a process that has no
    // focused window, which is the case under a bare X server.
    auto& box = open.inspect().presetBox();
    // The count taken before opening lets the test tell the menu's window from those already
    // there.
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    box.showPopup();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore + 1) << "the menu opened";

    auto image = gui::renderComponent (*open.editor);
    drawOtherWindowsOver (image, *open.editor);
    savePng (image, "header_preset_menu_open");

    box.hidePopup();
    gui::pumpMessages (50);
    // No TearDown removes the preset saved above, and later tests would find it in their menus.
    slvx4820::userPresetFolder().deleteRecursively();
}

TEST (HeaderScreenshots, SaveDialog)
{
    OpenEditor open;
    open.inspect().presetBox().setSelectedId (2001, juce::sendNotificationSync);
    gui::pumpMessages (300);

    auto* dialog = frontDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Bright Snare", false);
    gui::pumpMessages (50);

    auto image = gui::renderComponent (*open.editor);
    drawOtherWindowsOver (image, *open.editor);
    savePng (image, "header_save_dialog");
    open.close();
    gui::pumpMessages (50);
}

} // namespace
