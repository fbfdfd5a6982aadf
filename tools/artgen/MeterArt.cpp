/*
 * Draws the gain-reduction meter in two layers: a fixed face that goes into the panel, and a
 * filmstrip with one transparent frame per needle position. A value in dB becomes a frame position
 * through a calibration curve, and the frame becomes an angle around a pivot below the window.
 * Marks and needle share these two steps, so the 10 dB mark lies exactly where the needle points
 * at frame 94.5. The face is offset by its window's position, while the needle is drawn at the
 * origin and relies on the caller to move it.
 */
#include "MeterArt.h"

#include <cmath>

namespace slvx4820::artgen
{
namespace
{
    // Half the sweep, 38 degrees: the needle runs from -38 at frame 0 to +38 at frame 119.
    constexpr float maxAngle = juce::MathConstants<float>::pi * 38.0f / 180.0f;
    constexpr float scaleRadius = 103.0f;

    // Entries must ascend in dB for the segment search. Moving a frame value changes the slopes
    // around it too: at 3 dB the secants are 12 and 11.75, giving 11.875.
    struct Anchor
    {
        float db, frame, slope;
    };

    // Calibration points with the curve's slope at each (frames per dB): the mean of the two
    // neighbouring secants inside, the end secant at both ends.
    constexpr Anchor anchors[] = { { 0.0f, 0.0f, 13.0f },    { 1.0f, 13.0f, 12.5f },   { 3.0f, 37.0f, 11.875f },
                                   { 5.0f, 60.5f, 9.275f }, { 10.0f, 94.5f, 4.625f }, { 20.0f, 119.0f, 2.45f } };

    // Angle 0 points up and grows clockwise. Cosine is subtracted because y runs downwards.
    juce::Point<float> polar (juce::Point<float> c, float r, float a)
    {
        return { c.x + r * std::sin (a), c.y - r * std::cos (a) };
    }
} // namespace

float needleFrameForDb (float db)
{
    // Infinity is caught here, before the clamp below, so it rests the needle at 0 instead of full
    // deflection.
    if (! std::isfinite (db) || db <= 0.0f)
        return 0.0f;

    db = juce::jmin (db, 20.0f);

    // Finds the segment that ends at or after db. The bound keeps i between 1 and the last anchor,
    // so both neighbours exist.
    size_t i = 1;
    while (i < std::size (anchors) - 1 && db > anchors[i].db)
        ++i;

    const auto& a = anchors[i - 1];
    const auto& b = anchors[i];
    const auto h = b.db - a.db;
    const auto t = (db - a.db) / h;
    const auto t2 = t * t;
    const auto t3 = t2 * t;
    // Cubic Hermite curve; slopes are per dB, so they are scaled by the segment length h. For 2
    // dB, h is 2 and t is 0.5: 6.5 + 3.125 + 18.5 - 2.97 gives about frame 25.16.
    const auto frame = (2 * t3 - 3 * t2 + 1) * a.frame + (t3 - 2 * t2 + t) * h * a.slope + (3 * t2 - 2 * t3) * b.frame
                       + (t3 - t2) * h * b.slope;
    return juce::jlimit (0.0f, 119.0f, frame);
}

float needleAngleForFrame (float frame)
{
    // Fractional frames are valid: 59.5 is halfway and gives an upright needle.
    return -maxAngle + 2.0f * maxAngle * juce::jlimit (0.0f, 119.0f, frame) / 119.0f;
}

juce::Point<float> needlePivot()
{
    return { 80.0f, 140.0f };
}

void drawMeterFace (juce::Graphics& g, const ArtFonts& fonts, juce::Rectangle<float> window)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (window.toNearestInt());

    const auto origin = window.getPosition();
    // Moves the pivot from window to panel coordinates; everything on the face is placed from it.
    const auto pivot = needlePivot() + origin;

    // Backlit ivory face, a little warmer towards the edges.
    juce::ColourGradient face (colours::meterFace.brighter (0.08f), pivot.x, window.getY() + 30.0f,
                               colours::meterFace.darker (0.22f), window.getX(), window.getY(), true);
    g.setGradientFill (face);
    g.fillRect (window);

    // Scale arc, with the overload zone from 10 dB thickened in red.
    juce::Path arc;
    // addCentredArc also measures clockwise from the top, so its angles match those of polar().
    arc.addCentredArc (pivot.x, pivot.y, scaleRadius, scaleRadius, 0.0f, -maxAngle, maxAngle, true);
    g.setColour (colours::ink);
    g.strokePath (arc, juce::PathStrokeType (1.2f));

    const auto redStart = needleAngleForFrame (needleFrameForDb (10.0f));
    juce::Path red;
    // The red band covers radii 103.5 to 107.5, just outside the ink arc, which stays visible
    // beneath it.
    red.addCentredArc (pivot.x, pivot.y, scaleRadius + 2.5f, scaleRadius + 2.5f, 0.0f, redStart, maxAngle, true);
    g.setColour (colours::clipRed);
    g.strokePath (red, juce::PathStrokeType (4.0f));

    const float minorMarks[] = { 0.5f, 2.0f, 4.0f, 7.5f, 15.0f };
    for (auto db : minorMarks)
    {
        const auto a = needleAngleForFrame (needleFrameForDb (db));
        g.setColour (colours::ink);
        g.drawLine ({ polar (pivot, scaleRadius, a), polar (pivot, scaleRadius + 5.0f, a) }, 1.0f);
    }

    const auto font = fonts.get (12.0f, true);
    g.setFont (font);
    const std::pair<float, const char*> majorMarks[] = { { 0.0f, "0" }, { 1.0f, "1" },   { 3.0f, "3" },
                                                       { 5.0f, "5" }, { 10.0f, "10" }, { 20.0f, "20" } };
    for (auto& [db, text] : majorMarks)
    {
        const auto a = needleAngleForFrame (needleFrameForDb (db));
        g.setColour (db >= 10.0f ? colours::clipRed.darker (0.2f) : colours::ink);
        g.drawLine ({ polar (pivot, scaleRadius - 1.0f, a), polar (pivot, scaleRadius + 8.5f, a) }, 1.6f);
        const auto at = polar (pivot, scaleRadius + 16.0f, a);
        g.drawText (text, juce::Rectangle<float> (24.0f, 14.0f).withCentre (at), juce::Justification::centred, false);
    }

    g.setColour (colours::ink.withAlpha (0.85f));
    g.setFont (fonts.get (10.5f, true).withExtraKerningFactor (0.12f));
    g.drawText ("GAIN REDUCTION", juce::Rectangle<float> (window.getX(), window.getY() + 70.0f, window.getWidth(), 12.0f),
                juce::Justification::centred, false);
    g.setFont (fonts.get (9.5f, false));
    g.drawText ("dB", juce::Rectangle<float> (window.getX(), window.getY() + 58.0f, window.getWidth(), 11.0f),
                juce::Justification::centred, false);

    // Inner shadow where the face meets the bezel.
    g.setGradientFill ({ juce::Colours::black.withAlpha (0.35f), window.getX(), window.getY(),
                         juce::Colours::transparentBlack, window.getX(), window.getY() + 10.0f, false });
    g.fillRect (window.withHeight (10.0f));
}

// Painted back to front: shadow, needle, red tip, then the hood. The needle starts 30 from the
// pivot and the hood reaches 44, so its lower end is covered.
void drawNeedle (juce::Graphics& g, const ArtFonts& fonts, float frame)
{
    const auto pivot = needlePivot();
    const auto angle = needleAngleForFrame (frame);
    const juce::Line<float> needle (polar (pivot, 30.0f, angle), polar (pivot, scaleRadius + 6.0f, angle));

    juce::Path shadow;
    shadow.startNewSubPath (needle.getStart().translated (2.0f, 3.0f));
    shadow.lineTo (needle.getEnd().translated (2.0f, 3.0f));
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.strokePath (shadow, juce::PathStrokeType (1.8f));

    g.setColour (juce::Colour (0xff1b1815));
    g.drawLine (needle, 1.5f);
    g.setColour (colours::clipRed.darker (0.1f));
    g.drawLine ({ polar (pivot, scaleRadius - 12.0f, angle), needle.getEnd() }, 1.5f);

    // Hood over the needle's base.
    juce::Path hood;
    // The closing chord lies at about y 124, below the 116 high window, so the frame's clip cuts
    // it off.
    hood.addCentredArc (pivot.x, pivot.y, 44.0f, 44.0f, 0.0f, -1.2f, 1.2f, true);
    hood.closeSubPath();
    g.setGradientFill ({ colours::chipTop.brighter (0.2f), pivot.x, pivot.y - 44.0f, colours::chip.darker (0.3f),
                         pivot.x, (float) meterHeight, false });
    g.fillPath (hood);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    juce::Path rim;
    rim.addCentredArc (pivot.x, pivot.y, 43.5f, 43.5f, 0.0f, -0.9f, 0.9f, true);
    g.strokePath (rim, juce::PathStrokeType (1.0f));

    g.setColour (colours::cream.withAlpha (0.85f));
    g.setFont (fonts.get (9.0f, true).withExtraKerningFactor (0.15f));
    g.drawText ("COMP", juce::Rectangle<float> (pivot.x - 30.0f, 103.0f, 60.0f, 11.0f), juce::Justification::centred,
                false);
}

juce::Image renderNeedleFilmstrip (const ArtFonts& fonts)
{
    // Cleared on creation, as the area around each needle must stay transparent. The strip is 160
    // x 13920 pixels.
    juce::Image strip (juce::Image::ARGB, meterWidth, meterHeight * needleFrames, true);
    juce::Graphics g (strip);

    for (int i = 0; i < needleFrames; ++i)
    {
        // setOrigin adds to the current origin, so the state is restored after each frame;
        // otherwise frame 2 would land three frames down. The clip keeps a hood from running into
        // the next frame.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin ({ 0, i * meterHeight });
        g.reduceClipRegion (0, 0, meterWidth, meterHeight);
        drawNeedle (g, fonts, (float) i);
    }

    return strip;
}

} // namespace slvx4820::artgen
