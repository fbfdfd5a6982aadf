#include "gui_analyzer/AnalyzerTestAccess.h"
#include "gui_support/GuiTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "ui/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

/*  The expanded analyzer as the user meets it on the panel: inside the open EQ workspace, which
    sits below the 52 px header and scales its contents by 1.055 about its point (792, 394). A
    pointer on the screen spot where a band handle is drawn hovers that handle, within the hit
    area's size scaled the same way. */

namespace
{
namespace gui = slvx4820::test::gui;
using slvx4820::ui::EqAnalyzer;
using slvx4820::ui::EqAnalyzerInspector;

/** Canvas point of a point in the expanded analyzer, from the layout: the workspace at (0, 52),
    the analyzer at (164, 130) in it, the workspace's scale about (792, 394). */
juce::Point<float> canvasPointOf (juce::Point<double> analyzerPoint)
{
    constexpr double scale = 1.055, pivotX = 792.0, pivotY = 394.0;
    const auto x = 164.0 + analyzerPoint.x, y = 130.0 + analyzerPoint.y;
    return { (float) (pivotX + scale * (x - pivotX)), (float) (52.0 + pivotY + scale * (y - pivotY)) };
}

TEST (AnalyzerInTheWorkspace, PointerOnTheDrawnHandleHoversItWithinTheScaledHitArea)
{
    SLVX4820AudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto canvas = std::make_unique<slvx4820::ui::detail::Canvas> (processor, [] (int) {});
    gui::ScopedDesktopWindow window (*canvas);
    auto* peer = canvas->getPeer();
    auto* analyzer = dynamic_cast<EqAnalyzer*> (gui::findByName (*canvas, "EQ analyzer"));
    ASSERT_NE (peer, nullptr);
    ASSERT_NE (analyzer, nullptr);

    analyzer->onClick();
    ASSERT_TRUE (analyzer->isShowing());
    EqAnalyzerInspector inspector (*analyzer);

    // Flat EQ at 48 kHz: LF on the 0 dB line at 70 Hz, far left of the scale's pivot, where a
    // wrong scale shows most. Plot (45, 33, 939, 217) in the analyzer.
    const juce::Point<double> centre { 45.0 + 939.0 * std::log (70.0 / 20.0) / std::log (1000.0), 33.0 + 217.0 / 2.0 };

    // Drawn there: the middle of the box's fill, 8 units above its centre, lies at the scaled centre.
    const auto picture = gui::renderComponent (*canvas);
    const auto onScreen = canvasPointOf (centre);
    const auto row = juce::roundToInt (canvasPointOf (centre - juce::Point<double> (0.0, 8.0)).y);
    constexpr juce::uint32 fill = 0xff1c201b;
    int left = juce::roundToInt (onScreen.x), right = left;
    ASSERT_EQ (picture.getPixelAt (left, row).getARGB(), fill);

    while (picture.getPixelAt (left - 1, row).getARGB() == fill)
        --left;

    while (picture.getPixelAt (right + 1, row).getARGB() == fill)
        ++right;

    EXPECT_NEAR ((left + right + 1) / 2.0, onScreen.x, 1.0);

    // The hit area, 24 units to either side and 18 up or down of the centre, in analyzer units.
    struct Case { juce::Point<double> offset; bool hit; };
    const Case cases[] = { { { 0.0, 0.0 }, true },
                           { { 23.5, 0.0 }, true }, { { 24.5, 0.0 }, false },
                           { { -23.5, 0.0 }, true }, { { -24.5, 0.0 }, false },
                           { { 0.0, -17.5 }, true }, { { 0.0, -18.5 }, false },
                           { { 0.0, 17.5 }, true }, { { 0.0, 18.5 }, false } };

    for (const auto& c : cases)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, canvasPointOf (centre + c.offset), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        EXPECT_EQ (inspector.hoverBand(), c.hit ? 0 : -1) << "offset " << c.offset.x << ", " << c.offset.y;
    }
}

} // namespace
