/*
 * Paints knobs from plain vector shapes and stacks them into filmstrips, one picture per step of
 * travel. drawKnob takes the proportions from geometryFor and the pointer angle from
 * angleForPosition, then lays shadow, skirt, cap and pointer over each other, so the order of
 * those calls decides what stays visible. The skirt ridges and the pointer follow the angle, while
 * the gradients stay fixed, which makes the light seem to stand still as the knob turns.
 * renderKnobFilmstrip repeats drawKnob for each frame, moving the origin down one frame height at
 * a time.
 */
#include "KnobArt.h"

#include "ArtStyle.h"

#include <cmath>

namespace slvx4820::artgen
{
namespace
{
    using juce::Colour;
    using juce::Point;

    constexpr float pi = juce::MathConstants<float>::pi;

    // Angles run clockwise from twelve o'clock and y grows downwards, hence sine for x and minus
    // cosine for y: angle 0 gives the point straight above the centre, pi / 2 the one to its
    // right.
    Point<float> polar (Point<float> centre, float radius, float angle)
    {
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }

    /** Brightness of a surface facing the given direction, with the light above and to the
        left; 0 = away from the light, 1 = facing it. */
    float lightFacing (float angle)
    {
        // About 40 degrees left of twelve o'clock. A ridge at that angle gets 1, the one opposite
        // gets 0.
        const auto lightAngle = -pi * 0.22f;
        return 0.5f + 0.5f * std::cos (angle - lightAngle);
    }

    void drawShadow (juce::Graphics& g, Point<float> c, float r)
    {
        // The shadow slips down and a little to the right, away from the light. It reaches 1.33 r
        // below the centre, which the frame has to leave room for.
        const auto shadowCentre = c.translated (0.05f * r, 0.13f * r);
        juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.42f), shadowCentre.x, shadowCentre.y,
                                     juce::Colours::black.withAlpha (0.0f), shadowCentre.x + 1.2f * r,
                                     shadowCentre.y, true);
        // The stops are fractions of the 1.2 r gradient radius: 0.72 lies at 0.86 r, still under
        // the body, and 0.86 at 1.03 r, just outside it. The steep part of the fade therefore
        // shows around the rim, and alpha reaches zero exactly where the ellipse ends.
        shadow.addColour (0.72, juce::Colours::black.withAlpha (0.30f));
        shadow.addColour (0.86, juce::Colours::black.withAlpha (0.10f));
        g.setGradientFill (shadow);
        g.fillEllipse (juce::Rectangle<float> (2.4f * r, 2.4f * r).withCentre (shadowCentre));
    }

    /** Knurled skirt: ridges turn with the knob while the light stays put. */
    void drawSkirt (juce::Graphics& g, Point<float> c, float r, float angle, int ridges)
    {
        g.setGradientFill ({ Colour (0xff3b3630), c.x - 0.6f * r, c.y - 0.8f * r, Colour (0xff0f0d0b),
                             c.x + 0.5f * r, c.y + 0.9f * r, false });
        g.fillEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (c));

        for (int i = 0; i < ridges; ++i)
        {
            // Ridge 0 lies under the pointer and the others follow at equal steps, 10 degrees
            // apart for 36 ridges. The light is worked out from this final angle, so a ridge
            // brightens as it turns towards the upper left.
            const auto a = angle + 2.0f * pi * (float) i / (float) ridges;
            const auto light = lightFacing (a);
            const auto inner = polar (c, 0.80f * r, a);
            const auto outer = polar (c, 0.985f * r, a);
            // A dark line shifted towards the lower right goes down first and gives the ridge
            // depth. The shift is in pixels and doesn't grow with r.
            g.setColour (Colour (0xff000000).withAlpha (0.55f));
            g.drawLine ({ inner.translated (0.6f, 0.6f), outer.translated (0.6f, 0.6f) }, 0.045f * r);
            // Squaring the light narrows the bright zone: a ridge facing the light gets alpha
            // 0.73, a half-lit one about 0.32 and one facing away 0.18.
            g.setColour (Colour (0xff8d857a).withAlpha (0.18f + 0.55f * light * light));
            g.drawLine ({ inner, outer }, 0.03f * r);
        }

        // Rim: bright where the light falls, dark on the far side.
        juce::ColourGradient rim (Colour (0xffa39b8e), c.x - 0.7f * r, c.y - 0.7f * r, Colour (0xff050404),
                                  c.x + 0.7f * r, c.y + 0.7f * r, false);
        g.setGradientFill (rim);
        g.drawEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (c).reduced (0.01f * r), 0.035f * r);
    }

    // Here r is the cap's radius, not the body's. No angle is passed in, so the cap looks the same
    // in every frame.
    void drawCap (juce::Graphics& g, Point<float> c, float r, bool metal)
    {
        const auto cap = juce::Rectangle<float> (2 * r, 2 * r).withCentre (c);

        // Bevel between skirt and cap.
        g.setGradientFill ({ Colour (0xff6a6358), c.x - 0.7f * r, c.y - 0.7f * r, Colour (0xff0b0a08),
                             c.x + 0.7f * r, c.y + 0.7f * r, false });
        // Painted as a full disc; the cap covers its middle and leaves a ring 0.05 r wide.
        g.fillEllipse (cap.expanded (0.05f * r));

        if (metal)
        {
            juce::ColourGradient face (Colour (0xffe9e6df), c.x - 0.55f * r, c.y - 0.75f * r, Colour (0xff8f897e),
                                       c.x + 0.6f * r, c.y + 0.8f * r, false);
            face.addColour (0.45, Colour (0xffc9c4b9));
            g.setGradientFill (face);
            g.fillEllipse (cap);

            // Fine concentric machining rings.
            for (int i = 1; i < 14; ++i)
            {
                // Thirteen rings at fourteenths of the radius, so the last stays inside the edge.
                // Even rings draw white and odd ones black; the other stroke of each pair has
                // alpha 0 and leaves no mark.
                const auto rr = r * (float) i / 14.0f;
                g.setColour (juce::Colours::white.withAlpha (i % 2 == 0 ? 0.10f : 0.0f));
                g.drawEllipse (juce::Rectangle<float> (2 * rr, 2 * rr).withCentre (c), 0.03f * r);
                g.setColour (juce::Colours::black.withAlpha (i % 2 == 1 ? 0.05f : 0.0f));
                g.drawEllipse (juce::Rectangle<float> (2 * rr, 2 * rr).withCentre (c), 0.03f * r);
            }
        }
        else
        {
            juce::ColourGradient face (Colour (0xff4a443c), c.x - 0.5f * r, c.y - 0.8f * r, Colour (0xff15120f),
                                       c.x + 0.5f * r, c.y + 0.8f * r, false);
            face.addColour (0.5, Colour (0xff2a2621));
            g.setGradientFill (face);
            g.fillEllipse (cap);
        }

        // Soft specular highlight on the upper left of the dome.
        juce::ColourGradient highlight (juce::Colours::white.withAlpha (metal ? 0.45f : 0.16f), c.x - 0.35f * r,
                                   c.y - 0.45f * r, juce::Colours::white.withAlpha (0.0f), c.x - 0.35f * r + 0.75f * r,
                                   c.y - 0.45f * r, true);
        g.setGradientFill (highlight);
        g.fillEllipse (cap.reduced (0.04f * r));
    }

    // Runs from 30 % of the cap radius to just inside the skirt's edge, so it crosses the seam
    // between the two. The wider, shifted black stroke has to come first, as it forms the outline
    // and shadow under the line.
    void drawPointer (juce::Graphics& g, Point<float> c, float capRadius, float skirtRadius, float angle,
                      bool onMetal)
    {
        const auto start = polar (c, 0.30f * capRadius, angle);
        const auto end = polar (c, 0.97f * skirtRadius, angle);
        // The floor of 1.6 pixels takes over when the skirt radius drops below about 21 pixels and
        // keeps small previews readable.
        const auto width = juce::jmax (1.6f, 0.075f * skirtRadius);

        juce::Path line;
        line.startNewSubPath (start);
        line.lineTo (end);

        juce::PathStrokeType stroke (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.strokePath (line, juce::PathStrokeType (width + 1.6f, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded),
                      juce::AffineTransform::translation (0.4f, 0.8f));
        g.setColour (onMetal ? Colour (0xff1d1a16) : Colour (0xfff4eddc));
        g.strokePath (line, stroke);

        // The pointer continues across the skirt in cream so it reads on every knob.
        if (onMetal)
        {
            juce::Path tip;
            tip.startNewSubPath (polar (c, 1.02f * capRadius, angle));
            tip.lineTo (end);
            g.setColour (Colour (0xfff4eddc));
            g.strokePath (tip, stroke);
        }
    }

    void drawDriveLamps (juce::Graphics& g, Point<float> c, float scale, float position)
    {
        constexpr int lamps = 11;
        const auto radius = 36.0f * scale;
        const auto size = 4.6f * scale;

        for (int i = 0; i < lamps; ++i)
        {
            const auto lampPosition = (float) i / (float) (lamps - 1);
            // The first test keeps all lamps dark at zero, where lamp 0 would otherwise light. The
            // tolerance in the second absorbs float rounding at the tenths: position 0.5 lights
            // lamps 0 to 5.
            const auto lit = position > 0.0005f && position + 0.0005f >= lampPosition;
            const auto colour = i < 8 ? colours::lampAmber : colours::clipRed;
            // Lamps share the pointer's angle mapping, so the pointer aims at the last lit lamp
            // whenever the travel is an exact tenth.
            const auto centre = polar (c, radius, angleForPosition (lampPosition));
            drawLamp (g, juce::Rectangle<float> (size, size).withCentre (centre), colour, lit);
        }
    }
} // namespace

void drawKnob (juce::Graphics& g, KnobKind kind, Point<float> centre, float scale, float position)
{
    const auto geometry = geometryFor (kind);
    const auto r = geometry.bodyRadius * scale;
    const auto angle = angleForPosition (position);
    const auto metal = kind == KnobKind::inputTrim || kind == KnobKind::outputTrim || kind == KnobKind::large
                       || kind == KnobKind::drive;
    // Metal caps are slightly smaller and leave a wider band of skirt for the cream pointer tip.
    const auto capRadius = (metal ? 0.70f : 0.74f) * r;
    const auto ridges = kind == KnobKind::small ? 36 : 48;

    if (kind == KnobKind::drive)
        drawDriveLamps (g, centre, scale, position);

    // Back to front: each later layer covers the middle of the one before it. The drive lamps are
    // already down, so the shadow's soft edge may fall on them.
    drawShadow (g, centre, r);
    drawSkirt (g, centre, r, angle, ridges);
    drawCap (g, centre, capRadius, metal);
    drawPointer (g, centre, capRadius, r, angle, metal);
}

juce::Image renderKnobFilmstrip (const KnobScale& knob)
{
    const auto frame = frameSize (knob.kind);
    juce::Image strip (juce::Image::ARGB, frame.x, frame.y * knobFrames, true);
    juce::Graphics g (strip);

    // Must agree with frameSize, which gives twice the panel size.
    const auto scale = 2.0f;
    // Moves the body centre from panel to frame coordinates: (25, 25) in a 50 x 50 box becomes
    // (50, 50), and the drive knob's becomes (105, 84).
    const auto centre = (bodyCentre (knob) - knob.bounds.getPosition()) * scale;

    for (int i = 0; i < knobFrames; ++i)
    {
        // setOrigin adds to the current origin, so the state has to be restored after each frame
        // or the offsets and clips would pile up.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin ({ 0, i * frame.y });
        g.reduceClipRegion (0, 0, frame.x, frame.y);
        // Dividing by knobFrames - 1 puts the last frame exactly at 1; frame 36 of 0 to 72 is the
        // centre, with the pointer upright.
        drawKnob (g, knob.kind, centre, scale, (float) i / (float) (knobFrames - 1));
    }

    return strip;
}

} // namespace slvx4820::artgen
