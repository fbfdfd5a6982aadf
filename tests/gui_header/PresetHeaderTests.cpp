/*
 * Checks that the header's controls mirror the processor and act on it: preset menu and arrows,
 * scale box, undo, redo and the A/B switch. A test works a control or changes the processor
 * directly; in the second case it calls tick() before looking, because the header takes up outside
 * changes on a tick. Factory item ids are the bank index plus one, and user presets count from
 * 1000 in list order. The last test compares rendered pixels, since how a name is drawn does not
 * show in the box's text or selected id.
 */
#include "gui_header/HeaderTestSupport.h"

#include "ui/canvas/PresetHeaderModel.h"
#include "ui/style/Palette.h"
#include "ui/widgets/MeterBallistics.h"

namespace
{

using namespace slvx4820::test;
namespace ids = slvx4820::ui::detail::presetMenuIds;

const auto& bank() { return slvx4820::factoryPresets(); }

/** The text the box shows: its item's, or the text for nothing selected. */
juce::String shownText (const juce::ComboBox& box)
{
    return box.getSelectedId() == 0 ? box.getTextWhenNothingSelected() : box.getText();
}

void choose (OpenEditor& open, int menuId)
{
    open.inspect().presetBox().setSelectedId (menuId, juce::sendNotificationSync);
    slvx4820::test::gui::pumpMessages (10);
}

/** Writes a preset file the way a save does, under the current settings, named `name`. */
void saveQuietly (OpenEditor& open, const juce::String& name)
{
    juce::String error;
    // There is no tick here, so a caller that needs the header to follow has to tick itself.
    ASSERT_TRUE (open.processor.saveUserPreset (name, error)) << error;
}

class PresetHeader : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor.close();
        presetFolder().deleteRecursively();
        slvx4820::test::gui::temporaryHome().getChildFile (".local/share/Trash").deleteRecursively();
    }

    OpenEditor editor;
};

//==============================================================================
TEST_F (PresetHeader, CleanDefaultShowsItsItemArrowsAndDescription)
{
    auto inspect = editor.inspect();
    EXPECT_EQ (shownText (inspect.presetBox()), "Default");
    EXPECT_EQ (inspect.presetBox().getSelectedId(), 1);
    EXPECT_FALSE (inspect.previousPresetButton().isEnabled()) << "Default starts the display order";
    EXPECT_TRUE (inspect.nextPresetButton().isEnabled());
    EXPECT_EQ (inspect.presetBox().getTooltip(), bank()[0].description);
    EXPECT_EQ (inspect.presetBox().getDescription(), bank()[0].description + " An asterisk means the preset was edited.");
}

TEST_F (PresetHeader, AnEditMarksTheFactoryPresetAndChoosingItAgainClearsTheMark)
{
    choose (editor, 6);
    editor.setParameter ("output.trimDb", 3.0f); // not listed by this preset: no mark
    // Item 6 is the preset at bank index 5. The gate threshold counts as an edit of it and adds
    // the asterisk; the marked text matches no menu item, which is why the selected id drops to 0.
    editor.setParameter ("gate.thresholdDb", -20.0f);
    editor.tick();

    auto inspect = editor.inspect();
    EXPECT_EQ (shownText (inspect.presetBox()), bank()[5].name + " *");
    EXPECT_EQ (inspect.presetBox().getSelectedId(), 0);

    // The box reports a choice only when it changes something. With the id at 0 after the edit,
    // picking item 6 again counts as a change and reloads the preset.
    choose (editor, 6);
    EXPECT_EQ (shownText (inspect.presetBox()), bank()[5].name);
    EXPECT_EQ (inspect.presetBox().getSelectedId(), 6);
}

TEST_F (PresetHeader, ArrowsStepThroughTheDisplayOrderWithoutWrapping)
{
    // The order holds bank indices, not menu ids: the arrow from Default leads to order[1], and
    // the menu item of the last preset is order.back() + 1.
    const auto& order = slvx4820::factoryPresetDisplayOrder();
    auto inspect = editor.inspect();

    slvx4820::test::gui::clickButton (inspect.nextPresetButton());
    EXPECT_EQ (editor.processor.getCurrentFactoryPresetIndex(), order[1]);
    EXPECT_EQ (shownText (inspect.presetBox()), bank()[(size_t) order[1]].name);
    EXPECT_TRUE (inspect.previousPresetButton().isEnabled());

    choose (editor, order.back() + 1);
    EXPECT_FALSE (inspect.nextPresetButton().isEnabled());
    slvx4820::test::gui::clickButton (inspect.nextPresetButton());
    EXPECT_EQ (editor.processor.getCurrentFactoryPresetIndex(), order.back());
}

TEST_F (PresetHeader, MenuListsFactoryUserPresetsAndCommands)
{
    // Saved as Lead, then bass, but expected in the menu as bass, Lead. The sort ignores case; by
    // character code the capital L would come first.
    saveQuietly (editor, "Lead");
    saveQuietly (editor, "bass");
    editor.tick();
    choose (editor, 1); // back to a factory preset: no current user preset

    auto& box = editor.inspect().presetBox();
    // Opening the popup rebuilds the list of user presets. The box keeps its items after the popup
    // is hidden, so they can be read without a menu on the screen.
    box.showPopup();
    box.hidePopup();

    EXPECT_EQ (editor.inspect().userPresetFiles().size(), 2) << "refreshed before the popup";
    EXPECT_EQ (box.getItemText (box.indexOfItemId (1000)), "bass");
    EXPECT_EQ (box.getItemText (box.indexOfItemId (1001)), "Lead");
    EXPECT_FALSE (box.isItemEnabled (ids::overwrite));
    EXPECT_FALSE (box.isItemEnabled (ids::remove));
    EXPECT_TRUE (box.isItemEnabled (ids::saveAs));
    EXPECT_EQ (box.getItemText (box.indexOfItemId (ids::openFolder)), "Open Presets Folder");

    choose (editor, 1001);
    EXPECT_EQ (editor.processor.getCurrentUserPresetName(), "Lead");
    EXPECT_EQ (shownText (box), "Lead");
    // The arrows step through factory presets, so both are off while a user preset is current,
    // whatever its place in the menu.
    EXPECT_FALSE (editor.inspect().previousPresetButton().isEnabled());
    EXPECT_FALSE (editor.inspect().nextPresetButton().isEnabled());

    box.showPopup();
    box.hidePopup();
    EXPECT_EQ (box.getItemText (box.indexOfItemId (ids::overwrite)), "Overwrite Lead");
    EXPECT_TRUE (box.isItemEnabled (ids::overwrite));
    EXPECT_EQ (box.getItemText (box.indexOfItemId (ids::remove)), "Delete Lead");

    editor.setParameter ("gate.thresholdDb", -20.0f);
    editor.tick();
    EXPECT_EQ (shownText (box), "Lead *");
}

TEST_F (PresetHeader, ACommandNeverStaysSelected)
{
    // The command's id is selected for a moment like that of any item; the header then has to put
    // back the current preset, here Default with id 1.
    choose (editor, ids::openFolder);
    EXPECT_EQ (editor.inspect().presetBox().getSelectedId(), 1);
    EXPECT_EQ (shownText (editor.inspect().presetBox()), "Default");
}

TEST_F (PresetHeader, OpenFolderCreatesTheFolderAndAsksForIt)
{
    ASSERT_FALSE (presetFolder().exists());
    choose (editor, ids::openFolder);

    ASSERT_EQ (editor.revealedFolders.size(), 1);
    EXPECT_EQ (editor.revealedFolders[0], presetFolder());
    EXPECT_TRUE (presetFolder().isDirectory());
    EXPECT_TRUE (presetFolder().isAChildOf (slvx4820::test::gui::temporaryHome()));
}

TEST_F (PresetHeader, SizeBoxShowsOddScalesAndResizesTheEditor)
{
    // 110 is not among the box's items, so it appears as plain text with id 0. The items use the
    // percentage as their id, which is why 125 can be selected directly.
    editor.processor.setUiScalePercent (110);
    editor.tick();

    auto& box = editor.inspect().sizeBox();
    EXPECT_EQ (box.getText(), "110%");
    EXPECT_EQ (box.getSelectedId(), 0);

    box.setSelectedId (125, juce::sendNotificationSync);
    EXPECT_EQ (editor.processor.getUiScalePercent(), 125);
    // 1980 at 125 percent corresponds to 1584 at 100 percent, as 1584 x 1.25 = 1980.
    EXPECT_EQ (editor.editor->getWidth(), 1980);
    EXPECT_EQ (box.getText(), "125%");
}

TEST_F (PresetHeader, UndoRedoAndABShowTheirState)
{
    auto inspect = editor.inspect();
    EXPECT_FALSE (inspect.undoButton().isEnabled());
    EXPECT_EQ (inspect.undoButton().getDescription(), "Undo");

    // Item 3 is bank index 2, whose name the undo and redo descriptions carry. Undoing moves that
    // step to the redo side, and the tick below brings the redo button up to date.
    choose (editor, 3);
    EXPECT_TRUE (inspect.undoButton().isEnabled());
    EXPECT_EQ (inspect.undoButton().getDescription(), "Undo: Load " + bank()[2].name);

    slvx4820::test::gui::clickButton (inspect.undoButton());
    ASSERT_TRUE (editor.processor.canRedo());
    editor.tick();
    EXPECT_TRUE (inspect.redoButton().isEnabled());
    EXPECT_EQ (inspect.redoButton().getDescription(), "Redo: Load " + bank()[2].name);

    inspect.abSwitch().setSelectedIndex (1, juce::sendNotification);
    EXPECT_FALSE (editor.processor.isSnapshotAActive());
    EXPECT_FALSE (inspect.undoButton().isEnabled()) << "switching replaces the state and clears the history";
}

TEST_F (PresetHeader, TheHeaderIsRefreshedOnlyWhenItsStateChanges)
{
    auto& box = editor.inspect().presetBox();
    // A refresh rewrites the tooltip, so a foreign text serves as a marker: it must survive five
    // idle ticks and be replaced on the first tick after the A/B switch.
    box.setTooltip ("untouched");

    editor.tick (5);
    EXPECT_EQ (box.getTooltip(), "untouched") << "no change, no refresh";

    editor.processor.toggleAB();
    editor.tick();
    EXPECT_EQ (box.getTooltip(), bank()[0].description);
}

TEST_F (PresetHeader, HeaderControlsAreOnTheCanvas)
{
    auto inspect = editor.inspect();

    for (juce::Component* c : { static_cast<juce::Component*> (&inspect.presetBox()), static_cast<juce::Component*> (&inspect.sizeBox()),
                                static_cast<juce::Component*> (&inspect.previousPresetButton()),
                                static_cast<juce::Component*> (&inspect.nextPresetButton()), static_cast<juce::Component*> (&inspect.undoButton()),
                                static_cast<juce::Component*> (&inspect.redoButton()), static_cast<juce::Component*> (&inspect.abSwitch()) })
    {
        EXPECT_EQ (c->getParentComponent(), editor.canvas) << c->getName();
        EXPECT_TRUE (c->isShowing()) << c->getName();
        EXPECT_FALSE (c->getBounds().isEmpty()) << c->getName();
        // Bounds are relative to the canvas, the parent checked above, so no control may reach
        // below y = 52 there.
        EXPECT_LE (c->getBottom(), 52) << c->getName();
    }
}

TEST_F (PresetHeader, TheRunningTimerShowsAHintAfterTheDelay)
{
    auto& box = editor.inspect().presetBox();
    // Taken before the mouse enters, so the measured time cannot come out shorter than the hint's
    // own wait.
    const auto entered = juce::Time::getMillisecondCounter();
    editor.canvas->mouseEnter (slvx4820::test::gui::mouseEvent (box, box.getLocalBounds().getCentre().toFloat(), {}));

    ASSERT_TRUE (slvx4820::test::gui::pumpUntil ([this] { return editor.inspect().bubble().isVisible(); }, 3000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - entered, slvx4820::ui::detail::hintDelayMs) << "too early";
    EXPECT_EQ (editor.inspect().bubble().getText(), bank()[0].description);
}

// The preset is saved and brought back through the processor alone, never through this header's
// menu. Overwrite therefore has to work out the file from the processor's state rather than from
// an earlier choice in the box.
TEST_F (PresetHeader, OverwriteFindsThePresetThatCameBackWithItsSnapshot)
{
    juce::String error;
    ASSERT_TRUE (editor.processor.saveUserPreset ("Vox", error));
    editor.processor.toggleAB(); // B: the default header
    editor.processor.toggleAB(); // back to A: "Vox" again, without a load or save in this editor
    editor.tick();
    ASSERT_EQ (editor.processor.getCurrentUserPresetName(), "Vox");

    editor.setParameter ("gate.thresholdDb", -33.0f);
    choose (editor, ids::overwrite);

    auto xml = juce::parseXML (slvx4820::userPresetFolder().getChildFile ("Vox.slvx4820preset"));
    ASSERT_NE (xml, nullptr);
    bool found = false;

    // The parameter is found by its id attribute; a stored -33 plus 33 gives 0, well within the
    // 0.001 allowed for rounding.
    for (auto* param : xml->getChildByName ("PARAMETERS")->getChildIterator())
        if (param->getStringAttribute ("id") == "gate.thresholdDb")
            found = std::abs (param->getDoubleAttribute ("value") + 33.0) < 1.0e-3;

    EXPECT_TRUE (found);
    // No asterisk, because the live settings and the file agree again.
    EXPECT_EQ (shownText (editor.inspect().presetBox()), "Vox");
}

// A control that takes no focus and returns false from keyPressed leaves the key unused, so it can
// travel on to the host.
TEST_F (PresetHeader, KeysReachTheHost)
{
    auto inspect = editor.inspect();

    for (juce::Component* c : { static_cast<juce::Component*> (&inspect.presetBox()), static_cast<juce::Component*> (&inspect.sizeBox()),
                                static_cast<juce::Component*> (&inspect.previousPresetButton()),
                                static_cast<juce::Component*> (&inspect.nextPresetButton()) })
    {
        EXPECT_FALSE (c->getWantsKeyboardFocus()) << c->getName();
        EXPECT_FALSE (c->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey))) << c->getName();
        EXPECT_FALSE (c->keyPressed (juce::KeyPress (juce::KeyPress::downKey))) << c->getName();
    }
}

//==============================================================================
// The text of an edited preset ("Default *") is the box's text with no item selected; it must
// look exactly like a selected preset's name, not like a dimmed placeholder.

/** Where the box's text lies and how it is coloured: the pixels that differ from the box drawn
    without any text, their bounds and the brightest of them. */
struct TextProbe
{
    juce::Rectangle<int> bounds;
    juce::Colour brightest;
};

// Compares the two drawings pixel by pixel, so both must show the same box at the same size. If no
// pixel differs enough, bounds stays empty and the colour means nothing, so a caller has to check
// bounds first.
TextProbe probeText (const juce::Image& withText, const juce::Image& withoutText)
{
    TextProbe probe;
    // Lower than any real brightness, so the first text pixel is taken even if it is black.
    float brightness = -1.0f;

    for (int y = 0; y < withText.getHeight(); ++y)
    {
        for (int x = 0; x < withText.getWidth(); ++x)
        {
            const auto a = withText.getPixelAt (x, y);
            const auto b = withoutText.getPixelAt (x, y);
            const auto difference = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                                std::abs (a.getBlue() - b.getBlue()) });

            // The largest change in a single channel decides. Less than 24 steps out of 255 counts
            // as background, which leaves out the faintest edges of the letters.
            if (difference < 24)
                continue;

            // The rectangle grows to take in each text pixel: pixels at (5, 3) and (9, 7) give x
            // 5, y 3, width 5 and height 5.
            probe.bounds = probe.bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                  : probe.bounds.getUnion ({ x, y, 1, 1 });

            // The edges of letters are blended with the background, so for light text on a darker
            // box the brightest pixel comes closest to the true text colour.
            if (a.getPerceivedBrightness() > brightness)
            {
                brightness = a.getPerceivedBrightness();
                probe.brightest = a;
            }
        }
    }

    return probe;
}

TEST_F (PresetHeader, AnEditedPresetsNameIsDrawnLikeASelectedName)
{
    auto& box = editor.inspect().presetBox();
    ASSERT_EQ (box.getSelectedId(), 1);
    juce::Image selected;
    slvx4820::test::gui::saveScreenshot (box, "preset-box-selected", &selected);

    editor.setParameter ("gate.thresholdDb", -20.0f);
    editor.tick();
    ASSERT_EQ (box.getSelectedId(), 0);
    ASSERT_EQ (shownText (box), "Default *");
    juce::Image edited;
    slvx4820::test::gui::saveScreenshot (box, "preset-box-edited", &edited);

    // No item is selected at this point, so an empty placeholder leaves the bare box, which serves
    // as the background for both probes. The edited text is put back afterwards.
    box.setTextWhenNothingSelected ({});
    const auto blank = slvx4820::test::gui::renderComponent (box);
    box.setTextWhenNothingSelected ("Default *");

    const auto ofSelected = probeText (selected, blank);
    const auto ofEdited = probeText (edited, blank);
    ASSERT_FALSE (ofSelected.bounds.isEmpty());
    ASSERT_FALSE (ofEdited.bounds.isEmpty());

    // Same start, same line: "Default *" only runs further right.
    EXPECT_NEAR (ofEdited.bounds.getX(), ofSelected.bounds.getX(), 1);
    EXPECT_NEAR (ofEdited.bounds.getY(), ofSelected.bounds.getY(), 1);
    EXPECT_NEAR (ofEdited.bounds.getBottom(), ofSelected.bounds.getBottom(), 1);
    EXPECT_GT (ofEdited.bounds.getRight(), ofSelected.bounds.getRight());

    // Full cream, not the default text colour at half strength.
    const auto cream = slvx4820::ui::palette::cream;

    for (const auto& probe : { ofSelected, ofEdited })
    {
        EXPECT_NEAR (probe.brightest.getRed(), cream.getRed(), 8) << probe.brightest.toDisplayString (true);
        EXPECT_NEAR (probe.brightest.getGreen(), cream.getGreen(), 8) << probe.brightest.toDisplayString (true);
        EXPECT_NEAR (probe.brightest.getBlue(), cream.getBlue(), 8) << probe.brightest.toDisplayString (true);
    }
}

} // namespace
