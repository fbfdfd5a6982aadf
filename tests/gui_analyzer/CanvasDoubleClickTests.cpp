/*
 * Clicks a Canvas through its desktop window and checks that a double-click on the compact EQ
 * analyzer opens the workspace without pressing the workspace button that then lies under the
 * pointer. The parameterised fixture owns the processor and the canvas and turns a click into a
 * press and a release at the window peer. Its test clicks twice, waits out the double-click time
 * and clicks again to show that the button does react by then. A separate test plays a synthetic
 * signal and saves screenshots of both forms of the analyzer.
 */
#include "gui_support/GuiTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "ui/canvas/Canvas.h"

#include <gtest/gtest.h>

namespace slvx4820::ui::detail
{
/** The canvas's EQ view members, for these tests. */
struct CanvasInspector
{
    static bool eqExpanded (const Canvas& c) { return c.eqExpanded; }
    static EqAnalyzer& analyzer (Canvas& c) { return c.eqAnalyzer; }
    static EqWorkspace& workspace (Canvas& c) { return c.eqWorkspace; }
};
} // namespace slvx4820::ui::detail

namespace
{
namespace gui = slvx4820::test::gui;
using slvx4820::ui::detail::Canvas;
using Inspect = slvx4820::ui::detail::CanvasInspector;

// Searches direct children only and compares the component name, not the button text. A miss
// throws, so callers can use the reference without a null check and the running test fails with
// the missing name.
juce::Button& findButton (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && child->getName() == name)
            return *button;

    throw std::runtime_error ("no button " + name.toStdString());
}

/** A double-click on the compact analyzer, sent through the window as a pointer makes it, at a
    point where a workspace button lies once the workspace is open. */
struct DoubleClickCase
{
    // Also selects the final expectation and the test's name suffix, so a new case needs both
    // extended.
    const char* buttonName;
    // Used unchanged for the component lookup in the canvas and for the event at the peer, so
    // canvas and window coordinates have to coincide.
    juce::Point<float> canvasPoint;
};

class CanvasDoubleClick : public ::testing::TestWithParam<DoubleClickCase>
{
protected:
    // Needs the canvas on the desktop, as it has no peer otherwise. The assertion leaves only this
    // helper, not the calling test.
    void clickAt (juce::Point<float> p)
    {
        auto* peer = canvas->getPeer();
        ASSERT_NE (peer, nullptr);

        // The peer sees a press while the left button is in the modifiers and a release once they
        // are empty. Events carry the current time, so two calls in a row count as a double-click.
        for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }

    SLVX4820AudioProcessor processor;
    // Declared after the processor it refers to, so it is destroyed first.
    std::unique_ptr<Canvas> canvas = std::make_unique<Canvas> (processor, [] (int) {});
};

TEST_P (CanvasDoubleClick, OpensTheWorkspaceWithoutPressingTheButtonUnderThePointer)
{
    const auto& c = GetParam();
    gui::ScopedDesktopWindow window (*canvas);
    auto& button = findButton (Inspect::workspace (*canvas), c.buttonName);

    // The point lies on the compact analyzer now and on the button once the workspace is open.
    ASSERT_EQ (canvas->getComponentAt (c.canvasPoint), &Inspect::analyzer (*canvas));

    clickAt (c.canvasPoint);
    ASSERT_TRUE (Inspect::eqExpanded (*canvas));
    clickAt (c.canvasPoint);
    // Taken after the second click, so the wait below can't start too early.
    const auto secondClickMs = juce::Time::currentTimeMillis();

    // A press that reached "Back to strip" would fail here; one that reached "Compare EQ curves"
    // would fail one of the next two checks.
    EXPECT_TRUE (Inspect::eqExpanded (*canvas));
    EXPECT_FALSE (Inspect::analyzer (*canvas).compareCurves);
    EXPECT_FALSE (button.getToggleState());

    // After the double-click time the same point reaches the button. (A slow machine may run
    // the timer late, so the test waits for it.)
    const auto doubleClickOver = secondClickMs + juce::MouseEvent::getDoubleClickTimeout() + 50;
    // Both conditions matter: the button must be the component hit at the point, and the clock
    // must have passed the double-click time, or the next click would still belong to the earlier
    // ones.
    ASSERT_TRUE (gui::pumpUntil ([&] { return canvas->getComponentAt (c.canvasPoint) == &button
                                              && juce::Time::currentTimeMillis() > doubleClickOver; },
                                 juce::MouseEvent::getDoubleClickTimeout() + 5000));
    clickAt (c.canvasPoint);

    if (juce::String (c.buttonName) == "Back to strip")
        EXPECT_FALSE (Inspect::eqExpanded (*canvas));
    else
        EXPECT_TRUE (Inspect::analyzer (*canvas).compareCurves);
}

// GoogleTest allows no spaces in a parameter suffix, so the first letter of the button name is
// mapped to "back" or "compare".
INSTANTIATE_TEST_SUITE_P (WorkspaceButtons, CanvasDoubleClick,
                          ::testing::Values (DoubleClickCase { "Compare EQ curves", { 1368.0f, 605.0f } },
                                             DoubleClickCase { "Back to strip", { 1368.0f, 705.0f } }),
                          [] (const auto& info) { return std::string (info.param.buttonName[0] == 'B' ? "back" : "compare"); });

} // namespace

namespace
{
/** The panel with the compact analyzer, then the open workspace, both with a running spectrum. */
TEST (CanvasAnalyzerScreenshots, CompactOnThePanelAndExpandedInTheWorkspace)
{
    SLVX4820AudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto canvas = std::make_unique<Canvas> (processor, [] (int) {});
    gui::ScopedDesktopWindow window (*canvas);

    for (const auto& [id, value] : { std::pair { "eq.foundation.amountDb", 3.0f }, { "eq.focus.amountDb", 6.0f },
                                     { "eq.air.amountDb", -4.0f }, { "input.hpfHz", 40.0f } })
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        // The host call takes a normalised value from 0 to 1, hence the conversion from dB or Hz.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // The fixed seed gives the same noise sequence on each run.
    juce::Random random (11);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Counts samples across both playFor calls, so the sines continue without a phase jump.
    int64_t clock = 0;

    const auto playFor = [&] (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto t = (float) (clock++) / 48000.0f;
                const auto s = 0.25f * std::sin (juce::MathConstants<float>::twoPi * 82.0f * t)
                             + 0.05f * std::sin (juce::MathConstants<float>::twoPi * 2500.0f * t)
                             + 0.03f * (random.nextFloat() * 2.0f - 1.0f);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }

            processor.processBlock (buffer, midi);
            // Lets timers and repaints run between blocks; a block of 512 samples lasts about 10.7
            // ms at 48 kHz.
            gui::pumpMessages (10);
        }
    };

    playFor (600);
    gui::saveScreenshot (*canvas, "canvas_analyzer_compact");

    // Calls the handler directly, so no pointer press precedes the button click below.
    Inspect::analyzer (*canvas).onClick();
    ASSERT_TRUE (Inspect::eqExpanded (*canvas));
    gui::clickButton (findButton (Inspect::workspace (*canvas), "Compare EQ curves"));
    ASSERT_TRUE (Inspect::analyzer (*canvas).compareCurves);

    playFor (600);
    gui::saveScreenshot (*canvas, "canvas_analyzer_expanded_compare");
}
} // namespace
