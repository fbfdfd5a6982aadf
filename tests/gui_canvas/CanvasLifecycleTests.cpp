/*
 * Opens, hides, re-parents and closes the plug-in editor and checks what has to stop, end or be
 * released each time. The image cache tests count the owners of the shared cache and compare pixel
 * addresses to tell a reuse from a fresh decode. The other tests drive the editor with simulated
 * input and ask its inspector about timer, hints and dialogs, while a recorder on the processor
 * counts gestures. The processor outlives a closed editor, so gestures, undo history and presets
 * can still be read afterwards.
 */
#include "gui_canvas/CanvasTestSupport.h"
#include "ui/style/PngDecoding.h"

#include <atomic>
#include <new>
#include <thread>

namespace
{

using slvx4820::test::GestureRecorder;
using slvx4820::test::OpenEditor;
namespace gui = slvx4820::test::gui;

//==============================================================================
TEST (CanvasImageCache, TwoEditorsShareOneDecodeAndTheNextAfterBothCloseDecodesAgain)
{
    using Cache = juce::SharedResourcePointer<slvx4820::ui::UiImageResources>;
    juce::Image panelOfFirstCache, knobOfFirstCache;

    {
        OpenEditor first;
        juce::Image fromFirst;

        {
            // This pointer is an owner too, so each expected count is the open editors plus one: 1
            // + 1 = 2 here, 2 + 1 = 3 with the second editor. The scope releases it again, which
            // leaves the first editor as the cache's only owner.
            Cache cache;
            EXPECT_EQ (cache.getReferenceCount(), 2) << "the first editor and this probe";
            fromFirst = cache->get ("panel_3d_png");
            knobOfFirstCache = cache->get ("knob_input_trim_db_png");
        }

        OpenEditor second;

        {
            Cache cache;
            EXPECT_EQ (cache.getReferenceCount(), 3);
            // The same pixels: the second editor found them decoded.
            EXPECT_EQ (cache->get ("panel_3d_png").getPixelData(), fromFirst.getPixelData());
            EXPECT_EQ (cache->get ("knob_input_trim_db_png").getPixelData(), knobOfFirstCache.getPixelData());
        }

        // Copying a juce::Image shares its pixels rather than duplicating them, so this handle
        // keeps the decoded buffer alive after the cache is gone.
        panelOfFirstCache = fromFirst;
    }

    // Both closed: the cache went with them. The old pixels are still held here, so a new decode
    // cannot reuse their address by chance.
    OpenEditor third;
    Cache cache;
    EXPECT_EQ (cache.getReferenceCount(), 2);
    const auto panel = cache->get ("panel_3d_png");
    ASSERT_TRUE (panel.isValid());
    EXPECT_NE (panel.getPixelData(), panelOfFirstCache.getPixelData());
    EXPECT_EQ (panel.getWidth(), panelOfFirstCache.getWidth());
    EXPECT_NE (cache->get ("knob_input_trim_db_png").getPixelData(), knobOfFirstCache.getPixelData());
}

/** A pixel decoder that runs out of memory on the decoding helper threads; on the message thread
    it waits (a few seconds at most) until a helper has failed, so that the failure is theirs. */
std::atomic<bool> decodingHelperFailed { false };

bool outOfMemoryOnHelperThreads (const void* data, size_t numBytes, juce::Image& destination)
{
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        decodingHelperFailed = true;
        throw std::bad_alloc();
    }

    // At most 5000 sleeps of 1 ms, so a run in which no helper ever calls the decoder still ends
    // instead of hanging.
    for (int waited = 0; ! decodingHelperFailed && waited < 5000; ++waited)
        juce::Thread::sleep (1);

    return slvx4820::ui::png::decodeInto (data, numBytes, destination);
}

TEST (CanvasImageCache, ADecodeFailureFailsTheEditorsCreationAndTheNextEditorOpens)
{
    // hardware_concurrency may also return 0 when the count is unknown, and that skips the test as
    // well.
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the pictures are decoded on the calling thread alone";

    using Cache = juce::SharedResourcePointer<slvx4820::ui::UiImageResources>;
    // Taken before any editor exists, so the decoder is set on the very object the editor will
    // share. This is also the one owner expected after the failure.
    Cache cache;
    decodingHelperFailed = false;
    cache->setPixelDecoder (outOfMemoryOnHelperThreads);

    // As any allocation failure in the editor's construction: the host gets the exception, no
    // editor, and keeps running.
    SLVX4820AudioProcessor processor;
    // createEditorIfNeeded hands back a raw pointer that the caller owns, so the unique_ptr
    // deletes the editor if no exception comes and the expectation fails.
    EXPECT_THROW (std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded()), std::bad_alloc);
    EXPECT_TRUE (decodingHelperFailed);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_EQ (cache.getReferenceCount(), 1) << "the failed editor let go of the cache";

    // The cache has survived the failed editor and still carries the failing decoder, so that is
    // taken out before the next editor asks for pictures.
    cache->setPixelDecoder (nullptr);
    OpenEditor next;
    ASSERT_NE (next.canvas, nullptr);
    EXPECT_TRUE (cache->get ("panel_3d_png").isValid());
    EXPECT_TRUE (cache->get ("knob_input_trim_db_png").isValid());
    gui::saveScreenshot (*next.editor, "canvas_after_failed_decode");
}

TEST (CanvasImageCache, UnknownNamesGiveNullImages)
{
    slvx4820::ui::UiImageResources cache;
    EXPECT_FALSE (cache.get ("no_such_picture_png").isValid());
    EXPECT_FALSE (cache.get (nullptr).isValid());
    EXPECT_TRUE (cache.get ("button_gate_in_on_png").isValid());
    EXPECT_EQ (cache.get ("button_gate_in_on_png").getPixelData(), cache.get ("button_gate_in_on_png").getPixelData());
}

//==============================================================================
class CanvasLifecycle : public ::testing::Test
{
protected:
    // Leaves the mouse button down, so callers can hide or close the editor in the middle of the
    // drag. A failed ASSERT returns from this helper only; the calling test runs on.
    void pressAndDrag (slvx4820::ui::FilmstripKnob& knob)
    {
        const auto centre = knob.getLocalBounds().toFloat().getCentre();
        open->input->moveTo (knob, centre);
        open->input->press (knob, centre);
        open->input->dragTo (knob, centre.translated (0.0f, -30.0f));
        ASSERT_TRUE (knob.isDragging());
    }

    std::unique_ptr<OpenEditor> open = std::make_unique<OpenEditor>();
    GestureRecorder gestures { open->processor };
};

TEST_F (CanvasLifecycle, TimerRunsExactlyWhileShowing)
{
    EXPECT_TRUE (open->canvas->isShowing());
    EXPECT_TRUE (open->canvas->isTimerRunning());

    open->editor->setVisible (false);
    EXPECT_FALSE (open->canvas->isTimerRunning());

    open->editor->setVisible (true);
    EXPECT_TRUE (open->canvas->isTimerRunning());

    // A canvas that was never on screen never ticks.
    SLVX4820AudioProcessor other;
    // createEditor only builds the editor, and nothing puts it in a window. Declared after its
    // processor, it is destroyed first, as an editor must be.
    std::unique_ptr<juce::AudioProcessorEditor> hidden (other.createEditor());
    auto* hiddenCanvas = dynamic_cast<slvx4820::ui::detail::Canvas*> (hidden->getChildComponent (0));
    ASSERT_NE (hiddenCanvas, nullptr);
    EXPECT_FALSE (hiddenCanvas->isTimerRunning());
}

TEST_F (CanvasLifecycle, HidingMidDragEndsTheDragOnce)
{
    auto& knob = open->inspect().knob ("gate.rangeDb");
    pressAndDrag (knob);
    const auto index = open->indexOf ("gate.rangeDb");
    EXPECT_EQ (gestures.begins (index), 1);

    // No mouse release is ever sent, so hiding has to end the gesture itself. Showing the editor
    // again must restart the timer without reopening the gesture.
    open->editor->setVisible (false);
    EXPECT_EQ (gestures.ends (index), 1);
    EXPECT_FALSE (knob.isDragging());

    open->editor->setVisible (true);
    EXPECT_TRUE (open->canvas->isTimerRunning());
    EXPECT_TRUE (gestures.allPaired());
}

TEST_F (CanvasLifecycle, HidingMidWheelBurstEndsTheGestureAtOnce)
{
    // A wheel has no release event, so the gesture stays open after the movement; the assert below
    // makes sure there is one to end.
    open->input->wheel (open->inspect().knob ("comp.mix"), -0.2f);
    ASSERT_TRUE (open->inspect().wheelGestureOpen());

    open->editor->setVisible (false);
    EXPECT_FALSE (open->inspect().wheelGestureOpen());
    EXPECT_TRUE (gestures.allPaired());
}

TEST_F (CanvasLifecycle, MovingIntoAnotherWindowRewatchesTheAncestors)
{
    juce::Component hostWindow, hostView;
    hostWindow.setSize (1600, 900);
    hostWindow.addAndMakeVisible (hostView);
    hostView.setSize (1600, 900);

    open->window.reset();
    hostView.addAndMakeVisible (*open->editor);
    // The three are the editor itself, hostView and hostWindow, the whole chain above the canvas.
    EXPECT_EQ (open->inspect().numWatchedAncestors(), 3u);
    EXPECT_FALSE (open->canvas->isTimerRunning()) << "the host window is not on screen yet";

    // A component is showing only when it and all its parents are visible and the top one is on
    // the desktop, so this step alone has to start the timer.
    gui::ScopedDesktopWindow onScreen (hostWindow);
    EXPECT_TRUE (open->canvas->isTimerRunning());

    // The host hides the view that holds the editor: an ancestor's visibility counts.
    hostView.setVisible (false);
    EXPECT_FALSE (open->canvas->isTimerRunning());
    hostView.setVisible (true);
    EXPECT_TRUE (open->canvas->isTimerRunning());

    // Once detached, the editor has no parent left, so the count falls from 3 to 1 and the canvas
    // can no longer be showing.
    hostView.removeChildComponent (open->editor.get());
    EXPECT_EQ (open->inspect().numWatchedAncestors(), 1u) << "only the editor is left";
    EXPECT_FALSE (open->canvas->isTimerRunning());
}

TEST_F (CanvasLifecycle, DeletingAnAncestorStopsTheTimer)
{
    auto hostView = std::make_unique<juce::Component>();
    hostView->setSize (1600, 900);
    open->window.reset();
    hostView->addAndMakeVisible (*open->editor);

    auto onScreen = std::make_unique<gui::ScopedDesktopWindow> (*hostView);
    ASSERT_TRUE (open->canvas->isTimerRunning());

    onScreen.reset();
    hostView.reset(); // the editor outlives the host's view
    EXPECT_FALSE (open->canvas->isTimerRunning());
    EXPECT_EQ (open->inspect().numWatchedAncestors(), 1u) << "only the editor is left";
}

//==============================================================================
// Closing the editor in the middle of things leaves no open host gesture and nothing behind
// (the sanitizer builds run these too).

TEST_F (CanvasLifecycle, ClosingWhileDraggingEndsTheGesture)
{
    pressAndDrag (open->inspect().knob ("tone.tiltDb"));
    // The button is still down here, so closing has to send the missing gesture end; the recorder
    // was given the processor and can be asked afterwards.
    open->close();
    EXPECT_EQ (gestures.ends (open->indexOf ("tone.tiltDb")), 1);
    EXPECT_TRUE (gestures.allPaired());

    // The processor carries on with the edit recorded.
    open->processor.getValueTreeState().copyState();
    // The copyState call above makes JUCE write parameter values that are still pending into the
    // state tree, so the drag is in the tree before the undo description is read.
    EXPECT_EQ (open->processor.getUndoDescription(), "Tone Tilt");
}

TEST_F (CanvasLifecycle, ClosingMidWheelBurstEndsTheGesture)
{
    open->input->wheel (open->inspect().knob ("eq.focus.q"), 0.3f);
    ASSERT_TRUE (open->inspect().wheelGestureOpen());
    open->close();
    EXPECT_EQ (gestures.ends (open->indexOf ("eq.focus.q")), 1);
    EXPECT_TRUE (gestures.allPaired());
}

TEST_F (CanvasLifecycle, ClosingWhileAButtonIsHeldAndAutomationRuns)
{
    // Closing while a button is held down and the host keeps sending automation.
    auto& toggle = open->inspect().preEqToggle();
    const auto centre = toggle.getLocalBounds().toFloat().getCentre();
    open->input->moveTo (toggle, centre);
    open->input->press (toggle, centre);
    open->processor.getValueTreeState().getParameter ("comp.preEq")->setValueNotifyingHost (0.0f);
    open->close();

    // Automation after the editor has gone reaches nothing of it.
    open->processor.getValueTreeState().getParameter ("comp.mode")->setValueNotifyingHost (0.0f);
    open->processor.getValueTreeState().getParameter ("gate.mode")->setValueNotifyingHost (1.0f);
    // Lets any update posted by the two changes above be delivered; one still aimed at the closed
    // editor would run here.
    gui::pumpMessages (30);
    EXPECT_TRUE (gestures.allPaired());
}

TEST_F (CanvasLifecycle, ClosingWithAPopupMenuOpenWhileDragging)
{
    auto& sizeBox = open->inspect().sizeBox();
    ASSERT_GT (sizeBox.getNumItems(), 0);
    sizeBox.showPopup();
    // The menu opens asynchronously in a desktop window of its own, so messages are pumped until a
    // second window appears or the wait gives up.
    ASSERT_TRUE (gui::pumpUntil ([] { return juce::Desktop::getInstance().getNumComponents() >= 2; }, 5000))
        << "the editor's window and the menu's";
    ASSERT_TRUE (sizeBox.isPopupActive());

    pressAndDrag (open->inspect().knob ("sat.character"));
    open->close();
    gui::pumpMessages (50);

    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0) << "no menu window outlives the editor";
    EXPECT_TRUE (gestures.allPaired());
}

TEST_F (CanvasLifecycle, ClosingWithThePresetDialogOpenClosesItWithoutSaving)
{
    open->input->wheel (open->inspect().knob ("gate.holdMs"), 0.2f);
    open->inspect().openSaveDialog();
    ASSERT_EQ (open->inspect().numPresetDialogs(), 1u);
    gui::pumpMessages (50);

    open->close();
    gui::pumpMessages (50);

    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (open->processor.listUserPresets().isEmpty());
    EXPECT_TRUE (gestures.allPaired());
}

TEST_F (CanvasLifecycle, HidingClosesThePresetDialog)
{
    open->inspect().openSaveDialog();
    gui::pumpMessages (50);
    ASSERT_EQ (open->inspect().numPresetDialogs(), 1u);

    open->editor->setVisible (false);
    gui::pumpMessages (50);
    EXPECT_EQ (open->inspect().numPresetDialogs(), 0u);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (CanvasLifecycle, HintsStartOnlyForControlsThatHaveOne)
{
    auto inspector = open->inspect();
    EXPECT_EQ (inspector.hintTexts().size(), 18u);

    open->input->moveTo (inspector.undoButton(), { 5.0f, 5.0f });
    EXPECT_EQ (inspector.hoverHintTarget(), &inspector.undoButton()) << "Undo has no text of its own but starts a hint";

    open->input->moveTo (inspector.gateModeSwitch(), { 5.0f, 5.0f });
    EXPECT_EQ (inspector.hoverHintTarget(), &inspector.gateModeSwitch());

    // The preset box's label counts as the box.
    ASSERT_GT (inspector.presetBox().getNumChildComponents(), 0);
    // Child 0 is the label inside the combo box. It receives the mouse in place of the box, so the
    // hint's target has to be found from the child's parent.
    open->input->moveTo (*inspector.presetBox().getChildComponent (0), { 5.0f, 5.0f });
    EXPECT_EQ (inspector.hoverHintTarget(), &inspector.presetBox());

    open->input->moveTo (inspector.grStepLamps(), { 5.0f, 5.0f });
    open->input->moveTo (*open->canvas, { 1500.0f, 800.0f });
    EXPECT_EQ (inspector.hoverHintTarget(), nullptr);
}

TEST_F (CanvasLifecycle, TheSizeBoxHintStartsAnywhereOverTheBox)
{
    auto inspector = open->inspect();
    auto& box = inspector.sizeBox();
    ASSERT_GT (box.getNumChildComponents(), 0);
    auto& label = *box.getChildComponent (0);

    // The label covers most of the box and is what takes the mouse there.
    const auto overLabel = label.getLocalBounds().toFloat().getCentre();
    // moveTo is told its target, so this confirms that a real pointer at this spot would reach the
    // label and not the box.
    ASSERT_EQ (box.getComponentAt (box.getLocalPoint (&label, overLabel).roundToInt()), &label);

    open->input->moveTo (label, overLabel);
    EXPECT_EQ (inspector.hoverHintTarget(), &box);

    // Ages the hint by 800 in place of a real wait; the bubble is then expected after one tick.
    inspector.ageHoverHint (800);
    inspector.tick();
    EXPECT_TRUE (inspector.hoverHintShowing());
    EXPECT_TRUE (inspector.bubble().isVisible());
    EXPECT_EQ (inspector.bubble().getText(), "Window size");

    // Onto the arrow, which is the box itself: still the same hint's control.
    open->input->moveTo (box, { static_cast<float> (box.getWidth() - 8), box.getHeight() / 2.0f });
    EXPECT_EQ (inspector.hoverHintTarget(), &box);

    // Leaving the box has to clear the target and hide the bubble at once, with no tick in
    // between.
    open->input->moveTo (*open->canvas, { 1500.0f, 800.0f });
    EXPECT_EQ (inspector.hoverHintTarget(), nullptr);
    EXPECT_FALSE (inspector.bubble().isVisible());
}

} // namespace
