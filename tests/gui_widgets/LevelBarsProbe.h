#pragma once

#include "gui_support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

/** Reads the level bars off a rendered picture of them (their own pixels, scale 1): which
    segment of which column is lit, in which colour, and whether a lit segment is the bar or
    only the dimmer hold marker. Written from the bars' drawing rules, not from their code. */
namespace slvx4820::test::levelbars
{

/** Columns, left to right: input left, input right, output left, output right. */
inline constexpr std::array<const char*, 4> columnNames { "input left", "input right", "output left", "output right" };

/** The centre of segment `segment` (0 at the top) of column `column`: the columns' left edges
    lie at x 4.276, 15.277, 57.589 and 68.59; 24 segments of 6.601 x 7.447 px, the first at
    y 4.12 and the last at y 235.738, evenly spaced. */
inline juce::Point<int> segmentCentre (int column, int segment)
{
    constexpr float columnX[] { 4.276f, 15.277f, 57.589f, 68.59f };
    const auto y = 4.12f + (235.738f - 4.12f) * static_cast<float> (segment) / 23.0f;
    return { juce::roundToInt (columnX[column] + 6.601f / 2.0f), juce::roundToInt (y + 7.447f / 2.0f) };
}

/** Red for the top two segments (0 dB and above, and -2.5 to 0 dB), amber down to -12.5 dB,
    green below. */
inline juce::Colour segmentColour (int segment)
{
    if (segment < 2)
        return juce::Colour (0xffd8453au);

    return segment < 6 ? juce::Colour (0xffd89b3au) : juce::Colour (0xff54c05eu);
}

enum class Light
{
    off,
    hold,
    full
};

/** Segment s spans -2.5 s dB up to -2.5 (s - 1) dB (segment 0 also everything above): the bar
    lights it fully when it reaches its lower edge; otherwise the hold value lights it dimly when
    it lies inside it. */
inline Light expectedLight (float levelDb, float holdDb, int segment)
{
    const auto low = -2.5f * static_cast<float> (segment);

    if (levelDb >= low)
        return Light::full;

    const bool holdInside = segment == 0 ? holdDb >= 0.0f : (holdDb >= low && holdDb < low + 2.5f);
    return holdInside ? Light::hold : Light::off;
}

inline float hueDistance (juce::Colour a, juce::Colour b)
{
    const auto d = std::abs (a.getHue() - b.getHue());
    return std::min (d, 1.0f - d);
}

inline int channelSum (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

/** Checks every segment of `bars` against the displayed levels and hold values. Lit segments are
    opaque and in their segment's colour, dark ones are drawn at three quarters opacity; a hold
    segment is dimmer than the same segment fully lit in `allLit` (a picture of the bars with
    every segment lit). */
inline void expectBarsShow (const juce::Image& bars, const std::array<float, 4>& levelsDb,
                            const std::array<float, 4>& holdsDb, const juce::Image& allLit)
{
    for (int column = 0; column < 4; ++column)
    {
        for (int segment = 0; segment < 24; ++segment)
        {
            const auto at = segmentCentre (column, segment);
            const auto pixel = bars.getPixelAt (at.x, at.y);
            const auto expected = expectedLight (levelsDb[(size_t) column], holdsDb[(size_t) column], segment);
            const bool lit = pixel.getAlpha() > 240;

            SCOPED_TRACE (juce::String (columnNames[(size_t) column]) + " segment " + juce::String (segment) + ", level "
                          + juce::String (levelsDb[(size_t) column]) + " dB, hold " + juce::String (holdsDb[(size_t) column])
                          + " dB, pixel " + pixel.toDisplayString (true));

            EXPECT_EQ (lit, expected != Light::off);

            if (! lit)
                continue;

            EXPECT_LT (hueDistance (pixel, segmentColour (segment)), 0.03f);

            const auto fullPixel = allLit.getPixelAt (at.x, at.y);

            if (expected == Light::hold)
                EXPECT_LT (channelSum (pixel), channelSum (fullPixel) - 20) << "a hold marker is dimmer than the bar";
            else if (expected == Light::full)
                EXPECT_EQ (pixel, fullPixel);
        }
    }
}

} // namespace slvx4820::test::levelbars
