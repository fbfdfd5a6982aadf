#include "gui_canvas_host/XInput.h"
#include "gui_support/GuiTestSupport.h"
#include "tools/hosting/HostWindow.h"
#include "host/HostedSelvaneTest.h"
#include "ui/canvas/CanvasLayout.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace
{

namespace gui = slvx4820::test::gui;
namespace layout3d = slvx4820::ui::layout3d;
using slvx4820::test::HostedSelvaneTest;
using slvx4820::test::XInput;

using slvx4820::hosting::HostWindow;

/** What the host hears of gestures: begins and ends per parameter index. */
class HostGestures : private juce::AudioProcessorListener
{
public:
    explicit HostGestures (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostGestures() override { processor.removeListener (this); }

    int begins (int index) const { return beginCounts.count (index) ? beginCounts.at (index) : 0; }
    int ends (int index) const { return endCounts.count (index) ? endCounts.at (index) : 0; }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++beginCounts[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++endCounts[index]; }

    juce::AudioProcessor& processor;
    std::map<int, int> beginCounts, endCounts;
};

class CanvasThroughVst3 : public HostedSelvaneTest
{
protected:
    void SetUp() override
    {
        HostedSelvaneTest::SetUp();
        ASSERT_NE (bundle, nullptr);
        ASSERT_TRUE (input.isAvailable()) << "the X server offers no XTEST input";

        editor.reset (plugin().createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (*editor, juce::Rectangle<int> { 0, 0, 1584, 840 });
        ASSERT_TRUE (gui::pumpUntil ([this] { return editor->getWidth() == 1584 && editor->getHeight() == 840; }, 5000));
        gui::pumpMessages (200); // the plug-in's window is mapped and painted
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        gui::pumpMessages (20);
    }

    /** Where a canvas point of a panel control is on screen (window at 100 %). */
    juce::Point<int> screenPointOfPanel (juce::Point<float> canvasPoint) const
    {
        return editor->getScreenPosition() + canvasPoint.transformedBy (layout3d::panelTransform()).roundToInt();
    }

    /** Pumps messages until done(), nudging the pointer a pixel sideways every 100 ms meanwhile.
        JUCE's X11 loop reads its connection only when the socket turns readable, and a paint that
        waits on the server can pull the next input event into Xlib's queue first; that event then
        waits for another to arrive, which the nudge provides. Knobs ignore sideways moves, and a
        pixel keeps the pointer on a toggle. */
    bool deliverUntil (const std::function<bool()>& done, int timeoutMs = 3000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 100)
        {
            if (gui::pumpUntil (done, 100))
                return true;

            input.nudge();
        }

        return done();
    }

    XInput input;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
};

//==============================================================================
TEST_F (CanvasThroughVst3, DraggingAKnobMovesTheHostsParameterInOneGesture)
{
    auto* trim = hostedParameter ("input.trimDb");
    ASSERT_NE (trim, nullptr);
    HostGestures gestures (plugin());
    const auto before = trim->getValue();

    const auto* row = slvx4820::ui::detail::findLayout ("input.trimDb");
    ASSERT_NE (row, nullptr);
    const auto centre = screenPointOfPanel (layout3d::canvasBoundsOf (*row).toFloat().getCentre());

    // Up by 125 screen pixels in five moves. The knob counts its own pixels, 250 to the whole
    // travel, and the panel's transform enlarges it, so each move covers 25 / panelScale of them.
    const auto stepProportion = 25.0f / layout3d::panelScale / 250.0f;
    input.moveTo (centre);
    gui::pumpMessages (50);
    input.press();
    ASSERT_TRUE (deliverUntil ([&] { return gestures.begins (trim->getParameterIndex()) > 0; }))
        << "the press on the knob did not reach it";

    for (int step = 1; step <= 5; ++step)
    {
        input.moveTo (centre.translated (0, -25 * step));
        ASSERT_TRUE (deliverUntil ([&] { return std::abs (trim->getValue() - (before + stepProportion * (float) step)) < 0.005f; }))
            << "move " << step << " left the knob at " << trim->getValue();
    }

    input.release();
    ASSERT_TRUE (deliverUntil ([&] { return gestures.ends (trim->getParameterIndex()) > 0; }));

    EXPECT_NEAR (trim->getValue(), before + stepProportion * 5.0f, 0.005f);
    EXPECT_EQ (gestures.begins (trim->getParameterIndex()), 1);
    EXPECT_EQ (gestures.ends (trim->getParameterIndex()), 1);
}

TEST_F (CanvasThroughVst3, ClickingAToggleFlipsTheHostsParameter)
{
    auto* gateBypass = hostedParameter ("gate.bypass");
    ASSERT_NE (gateBypass, nullptr);
    HostGestures gestures (plugin());
    ASSERT_EQ (gateBypass->getValue(), 1.0f) << "the gate starts bypassed";

    const auto target = screenPointOfPanel (layout3d::rects::gateInToggle.toRectangle().toFloat().getCentre());
    input.moveTo (target);
    gui::pumpMessages (50);
    input.press();
    gui::pumpMessages (50);
    input.release();

    ASSERT_TRUE (deliverUntil ([&] { return gateBypass->getValue() < 0.5f; }));
    EXPECT_EQ (gateBypass->getValue(), 0.0f);
    EXPECT_TRUE (gui::pumpUntil ([&] { return gestures.ends (gateBypass->getParameterIndex()) == 1; }, 1000));
    EXPECT_EQ (gestures.begins (gateBypass->getParameterIndex()), 1);
}

TEST_F (CanvasThroughVst3, HostAutomationMovesTheToggleThatTheNextClickFlips)
{
    // The host switches the gate in; if the "In" toggle followed, a click switches it out again.
    auto* gateBypass = hostedParameter ("gate.bypass");
    ASSERT_NE (gateBypass, nullptr);
    gateBypass->beginChangeGesture();
    gateBypass->setValueNotifyingHost (0.0f);
    gateBypass->endChangeGesture();
    gui::pumpMessages (200);

    const auto target = screenPointOfPanel (layout3d::rects::gateInToggle.toRectangle().toFloat().getCentre());
    input.moveTo (target);
    gui::pumpMessages (50);
    input.press();
    gui::pumpMessages (50);
    input.release();

    EXPECT_TRUE (deliverUntil ([&] { return gateBypass->getValue() > 0.5f; }));
}

} // namespace
