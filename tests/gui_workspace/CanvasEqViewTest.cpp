/*
 * Tests how the canvas switches between its normal panel and the enlarged EQ view, which hides the
 * panel controls and moves the analyzer into a workspace component. Tests record the visibility of
 * the canvas's children, open or close the view, and compare the result with that record, which
 * therefore has to be taken before opening. Others switch the view in the middle of a knob drag, a
 * text entry or an open popup and check what is left behind.
 */
#include "WorkspaceTestSupport.h"

#include "ui/canvas/Canvas.h"

#include <map>
#include <vector>

namespace slvx4820::ui::detail
{

/** The canvas's EQ view members, for the tests. */
struct CanvasInspector
{
    static void setEqExpanded (Canvas& c, bool e) { c.setEqExpanded (e); }
    static bool eqExpanded (const Canvas& c) { return c.eqExpanded; }
    static EqAnalyzer& analyzer (Canvas& c) { return c.eqAnalyzer; }
    static EqWorkspace& workspace (Canvas& c) { return c.eqWorkspace; }
    static juce::Component& bubble (Canvas& c) { return c.bubble; }
    static juce::ComboBox& sizeBox (Canvas& c) { return c.sizeBox; }
    static FilmstripKnob& knob (Canvas& c, const char* layoutId) { return *c.knobs.at (layoutId); }
    static const std::vector<juce::Component*>& hiddenForEq (const Canvas& c) { return c.hiddenForEq; }
};

} // namespace slvx4820::ui::detail

namespace
{

using slvx4820::test::findNamed;
using slvx4820::test::GestureCounter;
using slvx4820::ui::detail::Canvas;
using Inspect = slvx4820::ui::detail::CanvasInspector;
namespace gui = slvx4820::test::gui;

class CanvasEqView : public slvx4820::test::ProcessorFixture
{
protected:
    CanvasEqView() { canvas = std::make_unique<Canvas> (*processor, [] (int) {}); }

    // The canvas is built on the processor of the base fixture, so it has to be destroyed before
    // that processor.
    ~CanvasEqView() override { canvas.reset(); }

    using Visibility = std::map<juce::Component*, bool>;

    // Records each direct child's own visible flag, not whether it is showing on screen, so it
    // also works for a canvas without a window. The keys are pointers, so two records match only
    // if the children are the same objects as well.
    Visibility visibilityOfChildren()
    {
        Visibility shown;

        for (auto* child : canvas->getChildren())
            shown[child] = child->isVisible();

        return shown;
    }

    void open() { Inspect::setEqExpanded (*canvas, true); }
    void close() { Inspect::setEqExpanded (*canvas, false); }

    /** Opening leaves exactly the header row, the workspace (in front) and nothing else of the
        canvas visible, with the analyzer inside the workspace. */
    void expectOpen (const Visibility& before)
    {
        auto& workspace = Inspect::workspace (*canvas);
        EXPECT_TRUE (Inspect::eqExpanded (*canvas));
        EXPECT_TRUE (workspace.isVisible());
        // A higher child index means nearer to the front. Children that are always on top are left
        // out because JUCE keeps them in front of the others.
        for (auto* child : canvas->getChildren())
            if (! child->isAlwaysOnTop())
                EXPECT_LE (canvas->getIndexOfChildComponent (child), canvas->getIndexOfChildComponent (&workspace))
                    << child->getName() << " is in front of the workspace";
        EXPECT_EQ (Inspect::analyzer (*canvas).getParentComponent(), &workspace);
        EXPECT_TRUE (Inspect::analyzer (*canvas).isVisible());

        for (const auto& [child, wasVisible] : before)
        {
            // The analyzer is now a child of the workspace, so its y is no longer in canvas
            // coordinates and the header test cannot be applied to it.
            if (child == &workspace || child == &Inspect::analyzer (*canvas))
                continue;

            // 52 is the top edge of the workspace. A visible control at y 536 must now be hidden,
            // a visible one at y 10 must stay, and a header control that was hidden before must
            // not appear.
            const bool inHeader = child->getY() < 52;
            EXPECT_EQ (child->isVisible(), wasVisible && inHeader) << child->getName();
        }
    }

    /** Closing shows exactly what was visible before opening, and the analyzer back in place. */
    void expectClosedAsBefore (const Visibility& before)
    {
        EXPECT_FALSE (Inspect::eqExpanded (*canvas));
        EXPECT_FALSE (Inspect::workspace (*canvas).isVisible());
        EXPECT_EQ (Inspect::analyzer (*canvas).getParentComponent(), canvas.get());
        EXPECT_TRUE (Inspect::hiddenForEq (*canvas).empty());
        EXPECT_EQ (visibilityOfChildren(), before);
    }

    std::unique_ptr<Canvas> canvas;
};

TEST_F (CanvasEqView, OpeningHidesThePanelControlsAndClosingShowsExactlyThoseAgain)
{
    // A control that was already hidden stays hidden after a round trip.
    auto& someKnob = Inspect::knob (*canvas, "comp.makeupDb");
    // Hidden before the record is taken, so the record expects it to stay hidden; a close that
    // simply showed every control would fail.
    someKnob.setVisible (false);
    const auto before = visibilityOfChildren();

    open();
    expectOpen (before);
    EXPECT_FALSE (Inspect::hiddenForEq (*canvas).empty());

    close();
    expectClosedAsBefore (before);
    EXPECT_FALSE (someKnob.isVisible());

    // A second round trip behaves the same.
    open();
    expectOpen (before);
    close();
    expectClosedAsBefore (before);
}

TEST_F (CanvasEqView, OpeningOrClosingTwiceChangesNothingMore)
{
    const auto before = visibilityOfChildren();

    open();
    // A copy, so it keeps the list from the first open. By the second open these controls are no
    // longer visible, and a list rebuilt from visible ones would lose them.
    const auto listed = Inspect::hiddenForEq (*canvas);
    open();
    EXPECT_EQ (Inspect::hiddenForEq (*canvas), listed) << "a second open must not list the hidden controls as visible ones";
    expectOpen (before);

    close();
    close();
    expectClosedAsBefore (before);
}

TEST_F (CanvasEqView, TheAnalyzerAndTheWorkspaceTakeTheirPlaces)
{
    auto& analyzer = Inspect::analyzer (*canvas);
    auto& workspace = Inspect::workspace (*canvas);
    // Both transforms scale about the same spot: the workspace starts at y 52, so 446 on the
    // canvas is 446 - 52 = 394 inside it. That is also the middle of the workspace, as 1584 / 2 =
    // 792 and 788 / 2 = 394.
    const auto panel = juce::AffineTransform::scale (1.055f, 1.055f, 792.0f, 446.0f);
    const auto inWorkspace = juce::AffineTransform::scale (1.055f, 1.055f, 792.0f, 394.0f);

    EXPECT_EQ (workspace.getBounds(), juce::Rectangle<int> (0, 52, 1584, 788));
    EXPECT_EQ (analyzer.getBounds(), juce::Rectangle<int> (1250, 536, 185, 165));
    EXPECT_TRUE (analyzer.getTransform() == panel);

    open();
    EXPECT_EQ (analyzer.getBounds(), juce::Rectangle<int> (164, 130, 1032, 370));
    EXPECT_TRUE (analyzer.getTransform() == inWorkspace);

    close();
    EXPECT_EQ (analyzer.getBounds(), juce::Rectangle<int> (1250, 536, 185, 165));
    EXPECT_TRUE (analyzer.getTransform() == panel);
}

TEST_F (CanvasEqView, OpeningDuringAKnobDragEndsTheDragAndItsGesture)
{
    const auto before = visibilityOfChildren();
    auto& knob = Inspect::knob (*canvas, "eq.air.amountDb");
    GestureCounter gestures (parameter ("eq.air.amountDb"));

    const juce::Point<float> centre { 33.0f, 33.0f };
    gui::mouseDown (knob, centre);
    gui::mouseDrag (knob, centre, centre.translated (0.0f, -30.0f));
    ASSERT_TRUE (knob.isDragging());

    open();

    EXPECT_FALSE (knob.isDragging());
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    expectOpen (before);

    // The late release of the press that started the drag changes nothing more.
    gui::mouseUp (knob, centre, centre.translated (0.0f, -30.0f));
    // A second end without a begin of its own would leave the parameter's gestures unbalanced for
    // the host.
    EXPECT_EQ (gestures.ends, 1);

    close();
    expectClosedAsBefore (before);
}

TEST_F (CanvasEqView, ClosingDuringABandKnobDragEndsIt)
{
    open();
    auto& bandKnob = findNamed<slvx4820::ui::FilmstripKnob> (Inspect::workspace (*canvas), "Expanded HMF gain");
    GestureCounter gestures (parameter ("eq.focus.amountDb"));

    gui::mouseDown (bandKnob, { 33.0f, 33.0f });
    gui::mouseDrag (bandKnob, { 33.0f, 33.0f }, { 33.0f, 3.0f });
    ASSERT_TRUE (bandKnob.isDragging());

    gui::clickButton (findNamed<juce::Button> (Inspect::workspace (*canvas), "Back to strip"));

    // The knob is read again below, after closing, so the test relies on the workspace keeping its
    // controls while it is hidden.
    EXPECT_FALSE (Inspect::eqExpanded (*canvas));
    EXPECT_FALSE (bandKnob.isDragging());
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (CanvasEqView, AskingToOpenWhatIsOpenStillEndsTheBandKnobDrags)
{
    open();
    auto& bandKnob = findNamed<slvx4820::ui::FilmstripKnob> (Inspect::workspace (*canvas), "Expanded LF gain");
    GestureCounter gestures (parameter ("eq.foundation.amountDb"));

    gui::mouseDown (bandKnob, { 33.0f, 33.0f });
    gui::mouseDrag (bandKnob, { 33.0f, 33.0f }, { 33.0f, 13.0f });
    ASSERT_TRUE (bandKnob.isDragging());

    // The view is open already and does not change, but the drag still has to end, so a shortcut
    // for an unchanged state must not skip that step.
    open();

    EXPECT_TRUE (Inspect::eqExpanded (*canvas));
    EXPECT_FALSE (bandKnob.isDragging());
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (CanvasEqView, AShowingBubbleIsHiddenAndNotShownAgainOnClosing)
{
    auto& bubble = Inspect::bubble (*canvas);
    bubble.setBounds (700, 400, 120, 30);
    bubble.setVisible (true);
    auto before = visibilityOfChildren();
    // The bubble was visible when the record was taken. Its entry is set to false by hand because,
    // unlike the other children that opening hides, it must not come back.
    before[&bubble] = false;

    open();
    EXPECT_FALSE (bubble.isVisible());

    close();
    EXPECT_FALSE (bubble.isVisible());
    expectClosedAsBefore (before);
}

TEST_F (CanvasEqView, OpeningAndClosingWithAHeaderPopupOpenRestoreExactlyTheSameControls)
{
    gui::ScopedDesktopWindow onScreen (*canvas);
    const auto before = visibilityOfChildren();
    // Counted once the canvas has its own window, so a higher number later means that the popup
    // has appeared. The popup opens through the message loop, hence the wait.
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();

    Inspect::sizeBox (*canvas).showPopup();
    ASSERT_TRUE (gui::pumpUntil ([windowsBefore] { return juce::Desktop::getInstance().getNumComponents() > windowsBefore; }));

    open();
    expectOpen (before);
    close();
    expectClosedAsBefore (before);

    // The menu is dismissed and its messages are run while the canvas and its combo box still
    // exist.
    juce::PopupMenu::dismissAllActiveMenus();
    gui::pumpMessages (50);
}

TEST_F (CanvasEqView, AnOpenFrequencyEntryIsDiscardedOnClosing)
{
    open();
    setFromHost ("input.hpfHz", 120.0f);
    auto& label = findNamed<juce::Label> (Inspect::workspace (*canvas), "Expanded HPF frequency entry");
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());
    // false suppresses the change message, so 300 is typed text that has not been accepted.
    // Closing must drop it and leave the parameter at 120.
    label.getCurrentTextEditor()->setText ("300", false);

    close();

    EXPECT_FALSE (label.isBeingEdited());
    EXPECT_FLOAT_EQ (plain ("input.hpfHz"), 120.0f);
}

TEST_F (CanvasEqView, TheBackButtonAndTheAnalyzerClickSwitchTheView)
{
    auto& analyzer = Inspect::analyzer (*canvas);
    ASSERT_NE (analyzer.onClick, nullptr);

    analyzer.onClick();
    EXPECT_TRUE (Inspect::eqExpanded (*canvas));

    gui::clickButton (findNamed<juce::Button> (Inspect::workspace (*canvas), "Back to strip"));
    EXPECT_FALSE (Inspect::eqExpanded (*canvas));
}

TEST_F (CanvasEqView, CompareCurvesSwitchesTheAnalyzersCompareDrawing)
{
    open();
    auto& compare = findNamed<juce::Button> (Inspect::workspace (*canvas), "Compare EQ curves");

    gui::clickButton (compare);
    EXPECT_TRUE (Inspect::analyzer (*canvas).compareCurves);
    EXPECT_FALSE (Inspect::analyzer (*canvas).responsesDirty) << "the curves were rebuilt at once";

    gui::clickButton (compare);
    EXPECT_FALSE (Inspect::analyzer (*canvas).compareCurves);
    // Comparing changes the display and no parameter, so the two clicks must leave nothing to
    // undo.
    EXPECT_FALSE (processor->canUndo());
}

TEST_F (CanvasEqView, TheCharacterSwitchOfTheWorkspaceSetsTheEqMode)
{
    open();
    auto& workspace = Inspect::workspace (*canvas);
    auto& modes = findNamed<slvx4820::ui::SegmentSwitch> (workspace, "Expanded EQ character");

    // Nine tenths of the height lands in the lowest of the stacked segments, which selects mode 2.
    // Pending messages are run before the results are read, so updates sent through the message
    // loop have arrived.
    gui::click (modes, { 60.0f, static_cast<float> (modes.getHeight()) * 0.9f });
    gui::dispatchPendingMessages();

    EXPECT_FLOAT_EQ (plain ("eq.mode"), 2.0f);
    EXPECT_EQ (workspace.getCurrentMode(), 2);
}

TEST_F (CanvasEqView, Screenshot)
{
    setFromHost ("eq.body.amountDb", 4.5f);
    setFromHost ("eq.focus.amountDb", -3.0f);
    setFromHost ("input.hpfHz", 80.0f);

    open();
    // The analyzer's own timer runs only on screen; read the parameters as its tick would.
    Inspect::analyzer (*canvas).updateParameters();

    juce::Image picture;
    // The checks ask only that the two files were written; how the views look is left to whoever
    // opens them.
    ASSERT_TRUE (gui::saveScreenshot (*canvas, "canvas_eq_workspace_open", &picture).existsAsFile());

    close();
    ASSERT_TRUE (gui::saveScreenshot (*canvas, "canvas_eq_workspace_closed").existsAsFile());
}

} // namespace
