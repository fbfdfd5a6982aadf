#include "gui_canvas/CanvasTestSupport.h"

namespace
{

using slvx4820::test::OpenEditor;
namespace gui = slvx4820::test::gui;

/** The editor's tooltips as a user meets them: the pointer rests on a control and JUCE's tooltip
    window, polling on its own timer, decides what to show.

    That window reads the pointer's position from the X server and the component under it from
    the window's mouse events, so both are put on the same point: the real pointer is moved
    there and the window gets the matching mouse move. The window opens with the pointer
    outside it, so that no crossing event from its opening arrives late with an old position.
    JUCE shows tooltips only while the process is in the foreground, which the window having
    the keyboard focus makes it. */
class Tooltips : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pointerBefore = juce::Desktop::getMousePosition();
        juce::Desktop::setMousePosition ({ 1900, 1060 });
        gui::pumpMessages (30);

        open = std::make_unique<OpenEditor>();
        gui::pumpMessages (30);
        ASSERT_FALSE (open->editor->getScreenBounds().contains (juce::Desktop::getMousePosition()));

        auto* peer = open->editor->getPeer();
        ASSERT_NE (peer, nullptr);
        peer->grabFocus();
        ASSERT_TRUE (gui::pumpUntil ([] { return juce::Process::isForegroundProcess(); }));

        for (auto* child : open->editor->getChildren())
            if (auto* found = dynamic_cast<juce::TooltipWindow*> (child))
                tooltips = found;

        ASSERT_NE (tooltips, nullptr) << "the editor owns a tooltip window";
    }

    void TearDown() override
    {
        open.reset();
        juce::Desktop::setMousePosition (pointerBefore);
        gui::pumpMessages (30);
    }

    void restOn (juce::Component& target, juce::Point<float> local)
    {
        juce::Desktop::setMousePosition (target.localPointToGlobal (local).roundToInt());
        open->input->moveTo (target, local);
        gui::pumpMessages (30);
    }

    std::unique_ptr<OpenEditor> open;
    juce::TooltipWindow* tooltips = nullptr;
    juce::Point<int> pointerBefore;
};

TEST_F (Tooltips, TheExpandedAnalyzerShowsItsUsageAfterTheDelay)
{
    open->inspect().setEqExpanded (true);
    auto& analyzer = open->inspect().eqAnalyzer();
    ASSERT_TRUE (analyzer.isShowing());
    ASSERT_TRUE (analyzer.getTooltip().startsWith ("Drag EQ: frequency / gain."));

    const auto started = juce::Time::getMillisecondCounter();
    restOn (analyzer, analyzer.plotBounds().getCentre());
    ASSERT_EQ (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), &analyzer);

    gui::pumpMessages (300);
    EXPECT_FALSE (tooltips->isVisible()) << "not before the delay";

    ASSERT_TRUE (gui::pumpUntil ([this] { return tooltips->isVisible(); }, 3000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 600u);
    EXPECT_EQ (tooltips->getTipFor (analyzer), analyzer.getTooltip());
    EXPECT_TRUE (open->editor->getLocalBounds().contains (tooltips->getBounds())) << "inside the window";
    EXPECT_TRUE (tooltips->getBounds().expanded (40).contains (open->editor->getLocalPoint (&analyzer, analyzer.plotBounds().getCentre()).roundToInt()))
        << "beside the pointer";

    gui::saveScreenshot (*open->editor, "tooltip-expanded-analyzer");

    // The filter row's controls carry theirs too.
    auto* hpfButton = gui::findByName (analyzer, "Expanded HPF enabled");
    ASSERT_NE (hpfButton, nullptr);
    EXPECT_TRUE (tooltips->getTipFor (*hpfButton).startsWith ("Turn HPF on or off."));
}

TEST_F (Tooltips, NoTooltipDoublesTheCanvasHints)
{
    auto inspector = open->inspect();
    auto& presetLabel = *inspector.presetBox().getChildComponent (0);
    ASSERT_FALSE (inspector.presetBox().getTooltip().isEmpty());

    restOn (presetLabel, presetLabel.getLocalBounds().toFloat().getCentre());
    ASSERT_TRUE (gui::pumpUntil ([&inspector] { return inspector.hoverHintShowing(); }, 3000));
    gui::pumpMessages (600); // a tooltip would have come by now

    EXPECT_TRUE (inspector.bubble().isVisible());
    EXPECT_EQ (inspector.bubble().getText(), inspector.presetBox().getTooltip()) << "the canvas's own hint";
    EXPECT_FALSE (tooltips->isVisible());
    gui::saveScreenshot (*open->editor, "hint-preset-box");

    // Nothing the canvas hints at itself gets a tooltip, whatever tooltip it carries.
    for (auto* component : { static_cast<juce::Component*> (&inspector.presetBox()), &presetLabel,
                             static_cast<juce::Component*> (&inspector.sizeBox()), inspector.sizeBox().getChildComponent (0),
                             static_cast<juce::Component*> (&inspector.undoButton()), static_cast<juce::Component*> (&inspector.redoButton()),
                             static_cast<juce::Component*> (&inspector.abSwitch()), static_cast<juce::Component*> (&inspector.knob ("comp.makeupDb")) })
    {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (component))
            client->setTooltip ("Doubled");

        EXPECT_EQ (tooltips->getTipFor (*component), juce::String()) << component->getName();
    }

    // The compact analyzer has no hint of its own: its tooltip stays.
    EXPECT_EQ (tooltips->getTipFor (inspector.eqAnalyzer()), "Click to open the EQ workspace");
}

} // namespace
