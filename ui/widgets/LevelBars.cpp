/*
 * Holds the fixed geometry of four segmented level columns and paints them from the levels and
 * hold markers in state. advance moves state on by one tick, then compares each segment's light
 * before and after and invalidates those that differ. paint asks the same levelSegmentLight
 * function, so the repaint decision and the picture agree. Both use the rectangles from
 * levelSegments, which do not scale with the component.
 */
#include "ui/widgets/LevelBars.h"

namespace slvx4820::ui::layout3d
{

const std::array<juce::Rectangle<float>, 4 * levelSegmentsPerColumn>& levelSegments()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Column 2, segment 5 is entry 2 * 24 + 5 = 53, at x 57.589 and y 54.472.
    static const auto segments = []
    {
        constexpr float columnX[] { 4.276f, 15.277f, 57.589f, 68.59f };
        constexpr float segmentY[levelSegmentsPerColumn] { 4.12f,   14.191f, 24.261f, 34.331f, 44.402f,  54.472f,
                                                           64.542f, 74.613f, 84.683f, 94.753f, 104.824f, 114.894f,
                                                           124.964f, 135.035f, 145.105f, 155.175f, 165.246f, 175.316f,
                                                           185.386f, 195.457f, 205.527f, 215.597f, 225.668f, 235.738f };

        std::array<juce::Rectangle<float>, 4 * levelSegmentsPerColumn> result;

        for (size_t c = 0; c < 4; ++c)
            for (size_t s = 0; s < (size_t) levelSegmentsPerColumn; ++s)
                result[c * (size_t) levelSegmentsPerColumn + s] = { columnX[c], segmentY[s], 6.601f, 7.447f };

        return result;
    }();

    return segments;
}

} // namespace slvx4820::ui::layout3d

namespace slvx4820::ui::detail
{

namespace
{
const juce::Colour segmentRed { 0xffd8453a };
const juce::Colour segmentAmber { 0xffd89b3a };
const juce::Colour segmentGreen { 0xff54c05e };

// Segments count from the top, 2.5 dB each: segment 1 starts at -2.5 dB and is the last red one,
// segment 5 at -12.5 dB the last amber one.
juce::Colour segmentColour (int segment)
{
    if (segment < 2)
        return segmentRed;

    return segment < 6 ? segmentAmber : segmentGreen;
}

// Strengths of the three layers of a lit segment. The hold marker uses the same drawing as the bar
// with weaker values, which keeps its colour but makes it dimmer.
struct SegmentPaint
{
    float glowAlpha;
    float brightening;
    float highlightAlpha;
};

constexpr SegmentPaint fullLight { 0.2f, 0.5f, 0.22f };
constexpr SegmentPaint holdLight { 0.1f, 0.1f, 0.1f };

void drawLitSegment (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, const SegmentPaint& light)
{
    g.setColour (colour.withAlpha (light.glowAlpha));
    // The glow reaches 1.8 pixels up and down, less than the gap of about 2.6 between segments, so
    // it does not tint its neighbours. Widening it also means widening the repaint area in
    // advance.
    g.fillRoundedRectangle (r.expanded (2.4f, 1.8f), 3.0f);

    g.setGradientFill (juce::ColourGradient::vertical (colour.brighter (light.brightening), r.getY(), colour.darker (0.3f), r.getBottom()));
    g.fillRoundedRectangle (r, 1.5f);

    g.setColour (juce::Colours::white.withAlpha (light.highlightAlpha));
    g.fillRoundedRectangle ({ r.getX() + 1.2f, r.getY(), r.getWidth() - 2.4f, 1.6f }, 1.0f);
}

void drawUnlitSegment (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour)
{
    g.setGradientFill (juce::ColourGradient::vertical (colour.darker (0.88f).withAlpha (0.75f), r.getY(),
                                                       colour.darker (0.96f).withAlpha (0.75f), r.getBottom()));
    g.fillRoundedRectangle (r, 1.5f);
}
} // namespace

LevelBars::LevelBars()
{
    setName ("Input / output level bars");
    setInterceptsMouseClicks (false, false);
}

LevelBars::~LevelBars() = default;

void LevelBars::advance (const std::array<float, 4>& meterDb)
{
    // advanceLevelBars overwrites state in place, so the old values have to be copied first.
    const auto before = state;

    if (! advanceLevelBars (state, meterDb))
        return;

    // The picture depends only on how each segment is lit: repaint just the segments whose light
    // changed (with their glow), not the whole bars for every fraction of a dB.
    const auto& segments = layout3d::levelSegments();

    for (int c = 0; c < 4; ++c)
    {
        const auto column = (size_t) c;

        for (int s = 0; s < layout3d::levelSegmentsPerColumn; ++s)
        {
            // A bar falling from -6 to -7.1 dB still reaches segment 3, which starts at -7.5 dB,
            // so its light is unchanged. The next fall to -8.2 dB leaves that segment and it is
            // repainted.
            if (levelSegmentLight (before.levelDb[column], before.holdDb[column], s)
                == levelSegmentLight (state.levelDb[column], state.holdDb[column], s))
                continue;

            // Covers the glow plus one pixel for soft edges; a smaller area would leave traces of
            // the old glow when a segment goes dark.
            const auto glowArea = segments[(size_t) (c * layout3d::levelSegmentsPerColumn + s)].expanded (2.4f + 1.0f, 1.8f + 1.0f);
            repaint (glowArea.getSmallestIntegerContainer());
        }
    }
}

void LevelBars::paint (juce::Graphics& g)
{
    const auto& segments = layout3d::levelSegments();

    for (int c = 0; c < 4; ++c)
    {
        const auto level = state.levelDb[(size_t) c];
        const auto hold = state.holdDb[(size_t) c];

        for (int s = 0; s < layout3d::levelSegmentsPerColumn; ++s)
        {
            const auto r = segments[(size_t) (c * layout3d::levelSegmentsPerColumn + s)];
            const auto colour = segmentColour (s);

            // The full case wins when the bar and the hold marker share a segment, so the marker
            // shows just above the bar.
            switch (levelSegmentLight (level, hold, s))
            {
                case SegmentLight::full: drawLitSegment (g, r, colour, fullLight); break;
                case SegmentLight::hold: drawLitSegment (g, r, colour, holdLight); break;
                case SegmentLight::off:  drawUnlitSegment (g, r, colour); break;
            }
        }
    }
}

} // namespace slvx4820::ui::detail
