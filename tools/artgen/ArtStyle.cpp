/*
 * Paints the shared parts of the panel look into a Graphics the caller supplies, each part layered
 * from back to front with the shadow or emboss first and the body over it. Clips are undone inside
 * each function, but the last colour, gradient or font stays set, so callers choose their own
 * before they draw on. Shadows and glows reach outside the given rectangle, and the target image
 * needs a margin for them. Text measuring and noise draw nothing and depend on their arguments
 * alone.
 */
#include "ArtStyle.h"

#include "SLVX4820Assets.h"

namespace slvx4820::artgen
{
// The typefaces come from font data built into the program, so the pictures do not depend on which
// fonts are installed.
ArtFonts::ArtFonts()
    : regular (juce::Typeface::createSystemTypefaceFor (SLVX4820Assets::CabinRegular_ttf,
                                                        (size_t) SLVX4820Assets::CabinRegular_ttfSize)),
      bold (juce::Typeface::createSystemTypefaceFor (SLVX4820Assets::CabinBold_ttf,
                                                     (size_t) SLVX4820Assets::CabinBold_ttfSize))
{
}

juce::Font ArtFonts::get (float height, bool wantBold) const
{
    auto typeface = wantBold ? bold : regular;

    // Without a typeface the default font stands in at the same height, with bold asked for as a
    // style because there is no bold face to pick.
    if (typeface == nullptr)
        return juce::Font (height, wantBold ? juce::Font::bold : juce::Font::plain);

    return juce::Font (typeface).withHeight (height);
}

//==============================================================================
void drawRecessedWell (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    const auto cx = r.getCentreX();

    // Only the lower edge of this shifted line stays visible, since the well is filled over the
    // rest.
    g.setColour (colours::emboss.withAlpha (0.9f));
    g.drawRoundedRectangle (r.translated (0.0f, 1.2f), corner, 1.4f);

    g.setGradientFill ({ colours::wellTop, cx, r.getY(), colours::wellBottom, cx, r.getBottom(), false });
    g.fillRoundedRectangle (r, corner);

    {
        // The clip keeps the square-cornered shades below inside the rounded outline, and the
        // scope removes it before the outline is drawn.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (r, corner);
        g.reduceClipRegion (clip);

        // Gradient and rectangle both end at 55 percent of the height, so the shade fades out
        // without an edge: 14.3 pixels down in a well 26 high.
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.28f), cx, r.getY(),
                             juce::Colours::transparentBlack, cx, r.getY() + 0.55f * r.getHeight(), false });
        g.fillRect (r.withHeight (0.55f * r.getHeight()));

        g.setColour (juce::Colours::black.withAlpha (0.10f));
        g.fillRect (r.withWidth (juce::jmin (2.0f, r.getWidth())));
    }

    g.setColour (colours::ink.withAlpha (0.85f));
    g.drawRoundedRectangle (r.withTrimmedLeft (juce::jmin (2.0f, r.getWidth())), corner, 1.1f);
}

void drawRaisedChip (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    const auto cx = r.getCentreX();

    // Two passes make the shadow soft, a tight dark one and a wider faint one. The wider one
    // reaches 1.4 pixels past the sides and 3.0 + 1.4 = 4.4 pixels below the chip.
    g.setColour (juce::Colours::black.withAlpha (0.22f));
    g.fillRoundedRectangle (r.translated (0.0f, 1.8f).expanded (0.6f), corner + 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.12f));
    g.fillRoundedRectangle (r.translated (0.0f, 3.0f).expanded (1.4f), corner + 2.0f);

    juce::ColourGradient body (colours::chipTop.brighter (0.18f), cx, r.getY(),
                               colours::chip.darker (0.1f), cx, r.getBottom(), false);
    // The extra stop puts most of the brightening in the top quarter and leaves the rest of the
    // body to darken slowly.
    body.addColour (0.28, colours::chipTop);
    g.setGradientFill (body);
    g.fillRoundedRectangle (r, corner);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (r, corner);
        g.reduceClipRegion (clip);
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        // The highlight stops 2.5 pixels short of each side, and the lower limit of zero keeps its
        // width from going negative on chips narrower than 5 pixels.
        g.fillRect (juce::Rectangle<float> (r.getX() + 2.5f, r.getY() + 1.0f,
                                            juce::jmax (0.0f, r.getWidth() - 5.0f), 1.4f));
    }

    g.setColour (colours::chipRim);
    g.drawRoundedRectangle (r, corner, 1.0f);
}

void drawPressedChip (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    const auto cx = r.getCentreX();

    g.setColour (colours::emboss.withAlpha (0.8f));
    g.drawRoundedRectangle (r.translated (0.0f, 1.2f), corner, 1.2f);

    // The body runs from dark to light, the reverse of the raised chip, which makes it look
    // sunken.
    g.setGradientFill ({ colours::chip.darker (0.35f), cx, r.getY(), colours::chipTop, cx, r.getBottom(), false });
    g.fillRoundedRectangle (r, corner);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (r, corner);
        g.reduceClipRegion (clip);
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.45f), cx, r.getY(),
                             juce::Colours::transparentBlack, cx, r.getY() + 0.4f * r.getHeight(), false });
        // Filling the whole chip is fine here, as the gradient stays transparent beyond its end at
        // 40 percent.
        g.fillRect (r);
    }

    g.setColour (colours::chipRim);
    g.drawRoundedRectangle (r, corner, 1.0f);
}

void drawLamp (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, bool lit, bool onDarkChip)
{
    const auto w = r.getWidth();
    const auto centre = r.getCentre();

    if (lit)
    {
        // The glow reaches zero exactly at the rim of the ellipse filled below, half the width
        // plus the halo from the centre. For a lamp 7.5 wide that is 3.75 + 7.875 = 11.625 pixels.
        const auto halo = 1.05f * w;
        juce::ColourGradient glow (c.withAlpha (0.5f), centre.x, centre.y,
                                   c.withAlpha (0.0f), r.getX() - halo, centre.y, true);
        glow.addColour (0.3, c.withAlpha (0.26f));
        glow.addColour (0.62, c.withAlpha (0.09f));
        g.setGradientFill (glow);
        g.fillEllipse (r.expanded (halo));
    }

    if (! onDarkChip)
    {
        g.setColour (colours::emboss.withAlpha (0.8f));
        g.drawEllipse (r.translated (0.0f, 1.0f), 1.2f);
    }

    g.setColour (colours::chipRim);
    g.fillEllipse (r);

    // Taking 16 percent off each side leaves the dark disc visible as a bezel around a lens of 68
    // percent of the width.
    const auto b = r.reduced (0.16f * w);
    const auto bw = b.getWidth();
    const auto bc = b.getCentre();

    if (lit)
    {
        // The bright centre sits up and to the left, and the radius runs to the bottom left corner
        // of the box. The lens edge therefore ends at about 86 percent of the gradient at most,
        // short of the darkest tone.
        juce::ColourGradient body (juce::Colours::white.interpolatedWith (c, 0.35f),
                                   bc.x - 0.08f * bw, bc.y - 0.10f * bw,
                                   c.darker (0.55f), b.getX(), b.getBottom(), true);
        body.addColour (0.28, c.brighter (0.35f));
        body.addColour (0.7, c);
        g.setGradientFill (body);
        g.fillEllipse (b);

        const auto dot = 0.26f * bw;
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.fillEllipse (bc.x - 0.10f * bw - dot / 2, bc.y - 0.12f * bw - dot / 2, dot, dot);
    }
    else
    {
        g.setGradientFill ({ colours::lampOff.brighter (0.1f), bc.x, b.getY(),
                             colours::lampOff.darker (0.55f), bc.x, b.getBottom(), false });
        g.fillEllipse (b);

        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillEllipse (juce::Rectangle<float> (0.30f * bw, 0.22f * bw)
                           .withCentre ({ bc.x - 0.12f * bw, bc.y - 0.16f * bw }));
    }
}

void drawEngravedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                       const juce::Font& font, juce::Justification justification, float scale,
                       juce::Colour inkColour)
{
    g.setFont (font);
    g.setColour (colours::emboss.withAlpha (0.85f));
    // The light copy goes first so that the ink covers all of it but the lower edges. Text wider
    // than the box is cut off without an ellipsis.
    g.drawText (text, box.translated (0.0f, scale), justification, false);
    g.setColour (inkColour);
    g.drawText (text, box, justification, false);
}

void drawNamePlate (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> plate, const juce::Font& font)
{
    drawRaisedChip (g, plate, 4.0f);
    g.setFont (font);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The dark copy sits half a pixel up and the cream one half a pixel down, so the pair stays
    // centred with one pixel between them.
    g.drawText (text, plate.translated (0.0f, -0.5f), juce::Justification::centred, false);
    g.setColour (colours::cream);
    g.drawText (text, plate.translated (0.0f, 0.5f), juce::Justification::centred, false);
}

void drawScrew (juce::Graphics& g, juce::Point<float> centre, float d, float slotAngle)
{
    const auto r = juce::Rectangle<float> (d, d).withCentre (centre);

    g.setColour (colours::emboss.withAlpha (0.7f));
    g.drawEllipse (r.translated (0.0f, 1.0f), 1.2f);

    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillEllipse (r.translated (0.6f, 1.4f).expanded (0.6f));

    g.setGradientFill ({ juce::Colour (0xffe4e0d8), r.getX(), r.getY(),
                         juce::Colour (0xff8a8478), r.getRight(), r.getBottom(), false });
    g.fillEllipse (r);
    g.setColour (juce::Colour (0xff5b564d));
    g.drawEllipse (r, 0.9f);

    const auto slot = juce::Line<float>::fromStartAndAngle (centre, 0.36f * d, slotAngle);
    // The first line covers only half the slot, so its end is mirrored through the centre. With d
    // = 10, a centre of (10, 10) and angle 0, the end (10, 6.4) gives the start (10, 13.6).
    const juce::Line<float> full (centre * 2.0f - slot.getEnd(), slot.getEnd());
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    const auto down = juce::Point<float> (0.0f, 0.08f * d);
    g.drawLine ({ full.getStart() + down, full.getEnd() + down }, 0.08f * d);
    g.setColour (juce::Colour (0xff3b372f));
    g.drawLine (full, 0.16f * d);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    // Laying the line out at the origin and counting whitespace keeps leading and trailing spaces
    // in the width.
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

float hashNoise (int seed)
{
    // Unsigned arithmetic wraps by definition, so negative and large seeds are valid too.
    auto x = (uint32_t) seed * 747796405u + 2891336453u;
    // The inner shift lies between 4 and 19, below the 32 bits of the value.
    x = ((x >> ((x >> 28u) + 4u)) ^ x) * 277803737u;
    x = (x >> 22u) ^ x;
    // A float holds 24 bits exactly, so the largest result is 16777215 / 16777216 and never rounds
    // up to 1.
    return (float) (x & 0xffffffu) / (float) 0x1000000;
}

} // namespace slvx4820::artgen
