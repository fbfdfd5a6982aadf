/*
 * Paints the panel's wells, chips and lamps as stacks of translucent and gradient layers. Each
 * painter works from back to front, so the order of the calls is part of the look: shadows and
 * emboss lines come first and are partly covered by the body, while outlines and highlights come
 * last. Nothing is remembered between calls, and an empty rectangle draws nothing. Some layers
 * reach outside the given rectangle, so callers have to leave room around it or accept clipping.
 */
#include "ui/style/VintagePainters.h"

#include "ui/style/Palette.h"

#include <algorithm>

namespace slvx4820::ui
{

namespace
{
    constexpr float chipCorner = 4.5f;

    juce::Path roundedRectangle (juce::Rectangle<float> r, float corner)
    {
        juce::Path path;
        path.addRoundedRectangle (r, corner);
        return path;
    }

    juce::Colour transparentBlack (float alpha) { return juce::Colours::black.withAlpha (alpha); }
} // namespace

void drawRecessedWell (juce::Graphics& g, juce::Rectangle<float> r)
{
    if (r.isEmpty())
        return;

    const auto cx = r.getCentreX();

    // Drawn before the body, which then hides all but the part showing below the well. The line's
    // outer edge lies 1.9 px under the bottom: 1.2 px of offset plus half its thickness.
    g.setColour (palette::emboss.withAlpha (0.9f));
    g.drawRoundedRectangle (r.translated (0.0f, 1.2f), chipCorner, 1.4f);

    g.setGradientFill (juce::ColourGradient (detail::palette::wellTop, cx, r.getY(),
                                             detail::palette::wellBottom, cx, r.getBottom(), false));
    g.fillRoundedRectangle (r, chipCorner);

    // Limited to the well's width so that a very narrow well is not shaded beyond its side.
    const auto leftBand = std::min (2.0f, r.getWidth());
    {
        // Restores the clip at the end of the block; otherwise the outline below would lose its
        // outer half.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (roundedRectangle (r, chipCorner));

        // The shadow fades out just over halfway down: in a well 40 px high it ends 22 px below
        // the top.
        const auto shadowHeight = 0.55f * r.getHeight();
        g.setGradientFill (juce::ColourGradient (transparentBlack (0.28f), cx, r.getY(),
                                                 transparentBlack (0.0f), cx, r.getY() + shadowHeight, false));
        g.fillRect (r.withHeight (shadowHeight));

        g.setColour (transparentBlack (0.10f));
        g.fillRect (r.withWidth (leftBand));
    }

    // The outline runs around the well less its shaded left band.
    g.setColour (palette::ink.withAlpha (0.85f));
    g.drawRoundedRectangle (r.withTrimmedLeft (leftBand), chipCorner, 1.1f);
}

void drawRaisedChip (juce::Graphics& g, juce::Rectangle<float> r)
{
    if (r.isEmpty())
        return;

    const auto cx = r.getCentreX();

    // Both shadows go under the body. The tighter, darker one reaches 2.4 px below the chip and
    // the wider, fainter one 4.4 px; to the sides they reach 0.6 and 1.4 px.
    g.setColour (transparentBlack (0.22f));
    g.fillRoundedRectangle (r.translated (0.0f, 1.8f).expanded (0.6f), 5.5f);
    g.setColour (transparentBlack (0.12f));
    g.fillRoundedRectangle (r.translated (0.0f, 3.0f).expanded (1.4f), 6.5f);

    juce::ColourGradient body (palette::chipTop.brighter (0.18f), cx, r.getY(),
                               palette::chip.darker (0.1f), cx, r.getBottom(), false);
    // The extra stop puts most of the brightening into the top 28 percent; below it the colour
    // darkens slowly to the bottom.
    body.addColour (0.28, palette::chipTop);
    g.setGradientFill (body);
    g.fillRoundedRectangle (r, chipCorner);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (roundedRectangle (r, chipCorner));
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        // The highlight stops 2.5 px short of each side, and chips under 5 px wide get none.
        g.fillRect (juce::Rectangle<float> (r.getX() + 2.5f, r.getY() + 1.0f, std::max (0.0f, r.getWidth() - 5.0f), 1.4f));
    }

    g.setColour (detail::palette::chipRim);
    g.drawRoundedRectangle (r, chipCorner, 1.0f);
}

namespace detail
{
    void drawLamp (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, bool lit)
    {
        if (r.isEmpty())
            return;

        const auto w = r.getWidth();

        if (lit)
        {
            // The halo's radius is 1.55 times the lamp's width, half the lamp plus this margin.
            // The gradient runs over the same distance, so it reaches zero alpha right at the
            // ellipse's edge: 15.5 px for a 10 px lamp.
            const auto halo = 1.05f * w;
            juce::ColourGradient glow (colour.withAlpha (0.5f), r.getCentreX(), r.getCentreY(),
                                       colour.withAlpha (0.0f), r.getX() - halo, r.getCentreY(), true);
            glow.addColour (0.3, colour.withAlpha (0.26f));
            glow.addColour (0.62, colour.withAlpha (0.09f));
            g.setGradientFill (glow);
            g.fillEllipse (r.expanded (halo));
        }

        // The `ui::` is needed here, since a plain `palette` inside `detail` means
        // `detail::palette`.
        g.setColour (ui::palette::emboss.withAlpha (0.8f));
        g.drawEllipse (r.translated (0.0f, 1.0f), 1.2f);

        g.setColour (palette::chipRim);
        g.fillEllipse (r);

        // Leaves a bezel of 16 percent of the width on each side, so a 10 px lamp has a body 6.8
        // px wide.
        const auto body = r.reduced (0.16f * w);
        const auto bw = body.getWidth();
        const auto bcx = body.getCentreX();
        const auto bcy = body.getCentreY();

        if (lit)
        {
            // The bright centre lies up and to the left of the middle, matching the dot painted
            // over it.
            juce::ColourGradient fill (juce::Colours::white.interpolatedWith (colour, 0.35f), bcx - 0.08f * bw, bcy - 0.10f * bw,
                                       colour.darker (0.55f), body.getX(), body.getBottom(), true);
            fill.addColour (0.28, colour.brighter (0.35f));
            fill.addColour (0.7, colour);
            g.setGradientFill (fill);
            g.fillEllipse (body);

            const auto dot = 0.26f * bw;
            g.setColour (juce::Colours::white.withAlpha (0.85f));
            g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre ({ bcx - 0.10f * bw, bcy - 0.12f * bw }));
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (ui::palette::lampOff.brighter (0.1f), bcx, body.getY(),
                                                     ui::palette::lampOff.darker (0.55f), bcx, body.getBottom(), false));
            g.fillEllipse (body);

            g.setColour (juce::Colours::white.withAlpha (0.18f));
            g.fillEllipse (juce::Rectangle<float> (0.30f * bw, 0.22f * bw).withCentre ({ bcx - 0.12f * bw, bcy - 0.16f * bw }));
        }
    }
} // namespace detail

} // namespace slvx4820::ui
