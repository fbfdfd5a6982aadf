#include "gui_canvas/CanvasTestSupport.h"

namespace
{

using slvx4820::test::OpenEditor;
namespace gui = slvx4820::test::gui;

class CanvasScreenshot : public ::testing::TestWithParam<int>
{
};

TEST_P (CanvasScreenshot, WholePanelAtScale)
{
    const auto percent = GetParam();
    OpenEditor open (percent);

    // A few settings off their defaults, so the picture shows lit and dark states.
    auto& apvts = open.processor.getValueTreeState();
    apvts.getParameter ("gate.bypass")->setValueNotifyingHost (0.0f);
    apvts.getParameter ("comp.mode")->setValueNotifyingHost (0.5f);
    apvts.getParameter ("input.trimDb")->setValueNotifyingHost (0.7f);
    apvts.getParameter ("eq.air.amountDb")->setValueNotifyingHost (0.8f);
    gui::dispatchPendingMessages();

    juce::Image shot;
    const auto file = gui::saveScreenshot (*open.editor, "canvas_" + juce::String (percent), &shot);
    ASSERT_TRUE (file.existsAsFile());

    EXPECT_EQ (shot.getWidth(), percent * 1584 / 100);
    EXPECT_NEAR (shot.getHeight(), percent * 840 / 100, 1);

    // The panel bitmap fills the area below the header (no background showing through), and
    // the header strip is its dark gradient.
    const auto scale = static_cast<float> (percent) / 100.0f;
    const auto at = [&] (int x, int y) { return shot.getPixelAt (juce::roundToInt (x * scale), juce::roundToInt (y * scale)); };
    EXPECT_NE (at (20, 820), juce::Colour (0xff0b0e0eu));
    EXPECT_NE (at (1570, 120), juce::Colour (0xff0b0e0eu));
    EXPECT_LT (at (20, 25).getBrightness(), 0.25f);
}

INSTANTIATE_TEST_SUITE_P (Scales, CanvasScreenshot, ::testing::Values (100, 75),
                          [] (const auto& info) { return std::to_string (info.param) + "percent"; });

} // namespace
