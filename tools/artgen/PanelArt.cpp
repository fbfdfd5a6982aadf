/*
 * Paints the fixed background of the panel as one opaque bitmap: plate, rack ears, section frames,
 * knob scales, meter windows and brand. Positions come from a table of control rectangles and from
 * the knob list, all in bitmap pixels. The drawing helpers look up a control by id and pass the
 * text they engrave to a shared checker, tagged with the control it belongs to. Once all is drawn,
 * the checker prints a message for text that falls on some other control. The order of drawing
 * matters, since later steps paint over earlier ones.
 */
#include "PanelArt.h"

#include "MeterArt.h"

#include <cmath>
#include <iostream>

namespace slvx4820::artgen
{
namespace
{
    using juce::Rectangle;

    /** Editor canvas rectangle to panel bitmap pixels. */
    Rectangle<float> fromCanvas (float x, float y, float w, float h)
    {
        // Shifts by (+4, -12) without scaling: the gate mode switch at canvas (371, 185) lands at
        // bitmap (375, 173).
        return { x + 4.0f, y - 12.0f, w, h };
    }

    juce::Point<float> polar (juce::Point<float> c, float r, float a)
    {
        // Angle 0 is straight up and positive angles go clockwise, the direction used by the knob
        // scale angles below.
        return { c.x + r * std::sin (a), c.y - r * std::cos (a) };
    }

    // The box is in panel pixels, and the title sits centred on its top edge.
    struct Section
    {
        const char* title;
        Rectangle<float> box;
    };

    const Section sections[] = {
        { "INPUT", { 158.0f, 84.0f, 176.0f, 678.0f } },    { "GATE", { 344.0f, 84.0f, 204.0f, 678.0f } },
        { "COMPRESSOR", { 556.0f, 84.0f, 204.0f, 678.0f } }, { "EQ", { 768.0f, 84.0f, 178.0f, 678.0f } },
        { "TONE", { 954.0f, 84.0f, 146.0f, 678.0f } },     { "OUTPUT", { 1108.0f, 84.0f, 126.0f, 678.0f } },
    };

    //==========================================================================
    void drawPlate (juce::Graphics& g, Rectangle<float> area)
    {
        // Both gradient points share x 0, so the shading runs straight down.
        g.setGradientFill ({ colours::plateTop, 0.0f, area.getY(), colours::plateBottom, 0.0f, area.getBottom(), false });
        g.fillRect (area);

        // Brushed grain: every row a touch lighter or darker. Rows stay uniform so that the
        // picture compresses well.
        for (int y = (int) area.getY(); y < (int) area.getBottom(); ++y)
        {
            // The noise depends on the row number alone, not on what was drawn before. Taking off
            // 0.5 lets n fall on either side of zero; the negative factor for black turns a
            // negative n into a positive alpha.
            const auto n = hashNoise (y * 7 + 3) - 0.5f;
            g.setColour (n > 0 ? juce::Colours::white.withAlpha (0.10f * n) : juce::Colours::black.withAlpha (-0.07f * n));
            g.fillRect (area.getX(), (float) y, area.getWidth(), 1.0f);
        }

        // Soft light from above.
        g.setGradientFill ({ juce::Colours::white.withAlpha (0.10f), area.getCentreX(), area.getY(),
                             juce::Colours::transparentWhite, area.getCentreX(), area.getY() + 0.5f * area.getHeight(),
                             false });
        g.fillRect (area);
    }

    /** Engraved groove: a dark line with a light line under it. */
    void drawGroove (juce::Graphics& g, const juce::Path& path)
    {
        // The light line goes first, one pixel lower, so that the dark line stays whole on top of
        // it.
        g.setColour (colours::emboss.withAlpha (0.9f));
        g.strokePath (path, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.0f, 1.0f));
        g.setColour (colours::ink.withAlpha (0.42f));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }

    /** Dark recessed window (meter glass) around r. */
    void drawWindow (juce::Graphics& g, Rectangle<float> r, float corner)
    {
        // Built from the outside in: a light lower edge, a dark surround, the glass itself, then a
        // shadow along the top.
        g.setColour (colours::emboss.withAlpha (0.9f));
        g.drawRoundedRectangle (r.translated (0.0f, 1.2f), corner, 1.4f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (r.expanded (1.0f).translated (0.0f, -0.5f), corner + 1.0f);

        g.setGradientFill ({ colours::windowDark, r.getX(), r.getY(), colours::windowDark.brighter (0.25f), r.getX(),
                             r.getBottom(), false });
        g.fillRoundedRectangle (r, corner);

        // The shadow is a plain rectangle, so it is clipped to the rounded glass to keep it off
        // the corners. The caller's clip returns when the function ends.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (r, corner);
        g.reduceClipRegion (clip);
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.6f), r.getX(), r.getY(), juce::Colours::transparentBlack,
                             r.getX(), r.getY() + 8.0f, false });
        g.fillRect (r.withHeight (8.0f));
    }

    //==========================================================================
    /** Collects every text box drawn on the panel and reports those that fall on a control. */
    class TextChecker
    {
    public:
        // The owner is the id of the control the text belongs to, and that control is left out of
        // the check. Owners such as "brand" or "section" match no entry in panelControls(), so
        // their text is tested against all of them.
        void add (const juce::String& owner, const juce::String& text, Rectangle<float> box)
        {
            entries.push_back ({ owner, text, box });
        }

        // Only prints; an overlap doesn't fail the run. Call it after the last text is placed,
        // because it sees just what has been added so far. Boxes that merely touch at an edge
        // don't count as overlapping.
        void report() const
        {
            for (auto& e : entries)
            {
                for (auto& c : panelControls())
                    if (c.id != e.owner && c.bounds.intersects (e.box))
                        std::cerr << "artgen: text \"" << e.text << "\" of " << e.owner << " overlaps " << c.id << "\n";

                // Knobs are matched by layoutId, so that is the owner their legends must be added
                // under.
                for (auto& k : panelKnobs())
                    if (k.layoutId != e.owner && k.bounds.intersects (e.box))
                        std::cerr << "artgen: text \"" << e.text << "\" of " << e.owner << " overlaps " << k.layoutId
                                  << "\n";
            }
        }

    private:
        struct Entry
        {
            juce::String owner, text;
            Rectangle<float> box;
        };
        std::vector<Entry> entries;
    };

    /** Draws engraved text centred on a point and records its box. */
    Rectangle<float> placeText (juce::Graphics& g, TextChecker& checker, const juce::String& owner,
                                const juce::String& text, juce::Point<float> centre, const juce::Font& font,
                                juce::Colour colour = colours::ink)
    {
        // Rounding up and adding 2 leaves a little room around the measured text.
        const auto w = std::ceil (textWidth (font, text)) + 2.0f;
        const auto h = std::ceil (font.getAscent() + font.getDescent());
        const auto box = Rectangle<float> (w, h).withCentre (centre);
        // The drawing area is 4 wider on each side than the box, which leaves the centre where it
        // was.
        drawEngravedText (g, text, box.expanded (4.0f, 0.0f), font, juce::Justification::centred, 1.0f, colour);
        // The recorded box is tighter than the returned one, so that empty margin isn't reported
        // as an overlap: a 40 x 14 box is recorded as 38 x 10.
        checker.add (owner, text, box.reduced (1.0f, 2.0f));
        return box;
    }

    //==========================================================================
    void drawSections (juce::Graphics& g, const ArtFonts& fonts, TextChecker& checker)
    {
        const auto titleFont = fonts.get (15.0f, true).withExtraKerningFactor (0.16f);

        for (auto& s : sections)
        {
            const auto titleWidth = textWidth (titleFont, s.title) + 22.0f;
            const auto titleCentre = juce::Point<float> (s.box.getCentreX(), s.box.getY());
            // The part of the frame left out for the title, centred on the top edge and 22 wider
            // than the text.
            const auto gap = Rectangle<float> (titleWidth, 20.0f).withCentre (titleCentre);

            {
                // The outline is drawn with the title area cut out of the clip. The inner scope
                // ends before the name plate is drawn; with the cut still in force the plate would
                // vanish.
                juce::Graphics::ScopedSaveState state (g);
                g.excludeClipRegion (gap.toNearestInt());
                juce::Path outline;
                outline.addRoundedRectangle (s.box, 7.0f);
                drawGroove (g, outline);
            }

            // Title on a dark name plate sitting in the groove.
            const auto plate = gap.reduced (3.0f, 0.0f).withSizeKeepingCentre (gap.getWidth() - 6.0f, 22.0f);
            drawNamePlate (g, s.title, plate, titleFont);
            checker.add ("section", s.title, plate);
        }
    }

    void drawRackEars (juce::Graphics& g)
    {
        // Left edges of the two ears; each is 138 wide, so the right one ends at 1600, the panel's
        // width.
        for (auto x : { 0.0f, 1462.0f })
        {
            const auto ear = Rectangle<float> (x, 0.0f, 138.0f, 850.0f);
            g.setColour (juce::Colours::black.withAlpha (0.06f));
            g.fillRect (ear);

            // The seam is on the ear's inner edge: x 138 on the left and 1462 on the right.
            const auto seamX = x == 0.0f ? ear.getRight() : ear.getX();
            g.setColour (juce::Colours::black.withAlpha (0.35f));
            g.fillRect (seamX - 1.0f, 0.0f, 1.0f, 850.0f);
            g.setColour (colours::emboss.withAlpha (0.8f));
            g.fillRect (seamX, 0.0f, 1.0f, 850.0f);

            // Both hole columns lie 96 from their side of the panel, as 1600 - 1504 is 96.
            const auto holeX = x == 0.0f ? 96.0f : 1504.0f;
            for (auto y : { 128.0f, 712.0f })
            {
                const auto slot = Rectangle<float> (22.0f, 40.0f).withCentre ({ holeX, y });
                g.setColour (colours::emboss.withAlpha (0.9f));
                g.drawRoundedRectangle (slot.translated (0.0f, 1.0f), 11.0f, 1.2f);
                g.setColour (juce::Colour (0xff1c1916));
                g.fillRoundedRectangle (slot, 11.0f);
                drawScrew (g, { holeX, y + 6.0f }, 17.0f, 0.6f + 0.3f * (y > 400.0f ? 1.0f : 0.0f));
            }
        }
    }

    //==========================================================================
    void drawLevelBarsWindow (juce::Graphics& g, const ArtFonts& fonts, TextChecker& checker)
    {
        // The bar positions below are offsets from this rectangle, so moving the control in the
        // table moves window, scale and labels together.
        const auto bars = panelControlBounds ("levelBars");
        drawWindow (g, bars.expanded (3.0f, 3.0f), 4.0f);

        // Scale between the input and output columns, one mark per level a segment lights at.
        const auto font = fonts.get (10.0f, true);
        // Midway between the two offsets, about 39.7 from the control's left edge.
        const auto midX = bars.getX() + 0.5f * (21.878f + 57.589f);
        // Each pair is a segment index counted from the top and its label. One segment stands for
        // 2.5 dB, so -30 sits at segment 12.
        const std::pair<int, const char*> marks[] = { { 0, "0" },    { 2, "-5" },   { 4, "-10" }, { 6, "-15" },
                                                      { 8, "-20" }, { 12, "-30" }, { 16, "-40" }, { 20, "-50" } };
        for (auto& [segment, text] : marks)
        {
            // Segments repeat every 10.0705 pixels. For segment 4 the mark lies 4.12 + 40.282 +
            // 3.72, about 48.1, below the control's top.
            const auto y = bars.getY() + 4.12f + 10.0705f * (float) segment + 3.72f;
            g.setColour (segment < 2 ? colours::clipRed.brighter (0.35f) : colours::cream.withAlpha (0.78f));
            g.setFont (font);
            // The scale numbers lie inside their own control, so they are drawn directly and not
            // given to the checker.
            g.drawText (text, Rectangle<float> (24.0f, 12.0f).withCentre ({ midX, y }), juce::Justification::centred,
                        false);
            g.setColour (colours::cream.withAlpha (0.35f));
            // Short ticks on both sides of the number, within the space between the offsets 21.878
            // and 57.589 used above.
            g.fillRect (bars.getX() + 23.5f, y - 0.5f, 4.0f, 1.0f);
            g.fillRect (bars.getX() + 52.0f, y - 0.5f, 4.0f, 1.0f);
        }

        const auto labelFont = fonts.get (10.5f, true).withExtraKerningFactor (0.1f);
        const auto labelY = bars.getBottom() + 14.0f;
        placeText (g, checker, "levelBars", "IN", { bars.getX() + 10.6f, labelY }, labelFont);
        placeText (g, checker, "levelBars", "OUT", { bars.getX() + 69.4f, labelY }, labelFont);
        placeText (g, checker, "levelBars", "dB", { midX, labelY }, fonts.get (10.0f, true));
    }

    void drawGateKeyWindow (juce::Graphics& g, const ArtFonts& fonts, TextChecker& checker)
    {
        const auto meter = panelControlBounds ("gateKeyMeter");
        // This window is smaller than its control, 60 x 139 inside 64 x 145, where the level bars
        // and the analyzer have windows larger than theirs.
        drawWindow (g, meter.reduced (2.0f, 3.0f), 4.0f);
        placeText (g, checker, "gateKeyMeter", "GATE GR", { meter.getCentreX(), meter.getY() - 10.0f },
                   fonts.get (10.0f, true).withExtraKerningFactor (0.1f));
    }

    void drawGrMeter (juce::Graphics& g, const ArtFonts& fonts)
    {
        // The window is 160 x 116, the size of one needle frame, so a frame of the filmstrip
        // covers it pixel for pixel.
        const auto window = panelControlBounds ("meter.gr");
        const auto bezel = window.expanded (8.0f);

        g.setColour (colours::emboss.withAlpha (0.9f));
        g.drawRoundedRectangle (bezel.translated (0.0f, 1.2f), 7.0f, 1.4f);
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillRoundedRectangle (bezel.translated (0.0f, 2.5f).expanded (1.0f), 8.0f);
        g.setGradientFill ({ colours::chipTop.brighter (0.25f), bezel.getX(), bezel.getY(), colours::chip.darker (0.4f),
                             bezel.getX(), bezel.getBottom(), false });
        g.fillRoundedRectangle (bezel, 7.0f);
        g.setColour (colours::chipRim);
        g.drawRoundedRectangle (bezel, 7.0f, 1.0f);

        // Drawn after the bezel, which is filled right across and would otherwise hide the face.
        drawMeterFace (g, fonts, window);

        for (auto corner : { bezel.getTopLeft(), bezel.getTopRight(), bezel.getBottomLeft(), bezel.getBottomRight() })
        {
            // The sign of the vector to the centre tells which way is inwards, so one step of 4 in
            // x and y suits all four corners.
            const auto towardsCentre = (bezel.getCentre() - corner);
            const auto at = corner + juce::Point<float> (towardsCentre.x > 0 ? 4.0f : -4.0f,
                                                         towardsCentre.y > 0 ? 4.0f : -4.0f);
            g.setColour (juce::Colour (0xff8a8478));
            g.fillEllipse (Rectangle<float> (3.5f, 3.5f).withCentre (at));
        }
    }

    void drawStepLamps (juce::Graphics& g, const ArtFonts& fonts, TextChecker& checker)
    {
        const auto lamps = panelControlBounds ("grStepLamps");
        const auto font = fonts.get (10.0f, true);
        // Offsets from the control's left edge. The control starts at (674, 260), so the first
        // lamp is centred at (690, 272), with its number 12.5 below.
        const std::pair<float, const char*> positions[] = { { 16.0f, "1" }, { 34.0f, "3" }, { 52.0f, "6" } };

        for (auto& [x, text] : positions)
        {
            const auto centre = juce::Point<float> (lamps.getX() + x, lamps.getY() + 12.0f);
            drawLamp (g, Rectangle<float> (9.0f, 9.0f).withCentre (centre), colours::lampAmber, false);
            placeText (g, checker, "grStepLamps", text, centre.translated (0.0f, 12.5f), font);
        }

        placeText (g, checker, "grStepLamps", "GR", { lamps.getX() + 2.0f, lamps.getY() + 12.0f }, font);
    }

    void drawAnalyzerWindow (juce::Graphics& g, const ArtFonts& fonts, TextChecker& checker)
    {
        const auto analyzer = panelControlBounds ("eqAnalyzer");
        drawWindow (g, analyzer.expanded (4.0f), 5.0f);
        // The glass reaches 4 beyond the control, so a text centre 17 away is 13 clear of it,
        // above and below alike.
        placeText (g, checker, "eqAnalyzer", "EQ  ANALYZER", { analyzer.getCentreX(), analyzer.getY() - 17.0f },
                   fonts.get (11.0f, true).withExtraKerningFactor (0.14f));
        placeText (g, checker, "eqAnalyzer", "CLICK TO EXPAND", { analyzer.getCentreX(), analyzer.getBottom() + 17.0f },
                   fonts.get (10.0f, true).withExtraKerningFactor (0.1f), colours::ink.withAlpha (0.7f));
    }

    void drawBrand (juce::Graphics& g, const ArtFonts& fonts, TextChecker& checker)
    {
        // Halfway between the right end of the OUTPUT section at 1234 and the right ear at 1462.
        // All the brand lines are centred on it.
        const auto x = 1348.0f;
        placeText (g, checker, "brand", "SELVANE", { x, 115.0f }, fonts.get (30.0f, true).withExtraKerningFactor (0.22f));
        placeText (g, checker, "brand", "CHANNEL  STRIP", { x, 145.0f },
                   fonts.get (11.0f, true).withExtraKerningFactor (0.32f));

        juce::Path rule;
        rule.startNewSubPath (x - 80.0f, 160.0f);
        rule.lineTo (x + 80.0f, 160.0f);
        drawGroove (g, rule);
        placeText (g, checker, "brand", "ORVALIN", { x, 176.0f }, fonts.get (10.0f, true).withExtraKerningFactor (0.4f),
                   colours::ink.withAlpha (0.7f));
    }
} // namespace

//==============================================================================
const std::vector<PanelControl>& panelControls()
{
    // Built on first use and kept until the program ends, so references to it stay valid. Entries
    // are in bitmap pixels; the first is given in them directly and the others are converted from
    // canvas units. The ids are used for lookups and as text owners, so renaming one means
    // changing those strings too.
    static const std::vector<PanelControl> controls {
        { "meter.gr", { 1266.0f, 221.0f, 160.0f, 116.0f } },
        { "grStepLamps", fromCanvas (670, 272, 66, 24) },
        { "switch:gate_mode", fromCanvas (371, 185, 111, 44) },
        { "toggle:gate_in", fromCanvas (489, 185, 45, 44) },
        { "switch:comp_mode", fromCanvas (557, 185, 148, 44) },
        { "toggle:comp_in", fromCanvas (704, 185, 44, 44) },
        { "toggle:ext_sc", fromCanvas (559, 222, 64, 44) },
        { "toggle:pre_eq", fromCanvas (622, 222, 65, 44) },
        { "toggle:auto_release", fromCanvas (686, 222, 64, 44) },
        { "toggle:eq_in", fromCanvas (885, 156, 45, 44) },
        { "toggle:polarity", fromCanvas (205, 420, 71, 44) },
        { "switch:slope", fromCanvas (201, 604, 82, 44) },
        { "switch:eq_mode", fromCanvas (885, 191, 47, 84) },
        { "toggle:key_listen", fromCanvas (1143, 196, 52, 44) },
        { "gateKeyMeter", fromCanvas (472, 260, 64, 145) },
        { "inputClipLamp", fromCanvas (1119, 379, 44, 44) },
        { "outputClipLamp", fromCanvas (1172, 379, 44, 44) },
        { "levelBars", fromCanvas (1128, 417, 80, 248) },
        { "eqAnalyzer", fromCanvas (1250, 536, 185, 165) },
    };
    return controls;
}

juce::Rectangle<float> panelControlBounds (const juce::String& id)
{
    // An unknown id gives an empty rectangle at the origin and no message, so whatever is placed
    // from it ends up in the panel's top left corner.
    for (auto& c : panelControls())
        if (c.id == id)
            return c.bounds;

    return {};
}

// Draws ticks, legends and caption around centre c and returns one tightened box for each text
// drawn, for the caller to check. Empty legends and an empty caption add no box.
std::vector<juce::Rectangle<float>> drawKnobScale (juce::Graphics& g, const ArtFonts& fonts, const KnobScale& knob,
                                                   juce::Point<float> c)
{
    std::vector<juce::Rectangle<float>> boxes;
    const auto geometry = geometryFor (knob.kind);

    // Positions are compared with a small tolerance because they are floats. This only restyles
    // entries of knob.ticks: a major position missing from that list isn't drawn.
    auto isMajor = [&knob] (float p)
    {
        for (auto m : knob.majorTicks)
            if (std::abs (m - p) < 1.0e-4f)
                return true;
        return false;
    };

    for (auto p : knob.ticks)
    {
        const auto a = angleForPosition (p);
        const auto major = isMajor (p);
        // Minor ticks have 62 percent of the full length: between radii 30 and 40 a minor tick
        // would end at 36.2.
        const auto outer = major ? geometry.tickOuter : geometry.tickInner + 0.62f * (geometry.tickOuter - geometry.tickInner);
        const juce::Line<float> tick (polar (c, geometry.tickInner, a), polar (c, outer, a));
        const auto width = major ? 1.6f : 1.2f;
        // The light copy, 0.8 lower, goes under the dark tick to give the engraved look.
        g.setColour (colours::emboss.withAlpha (0.8f));
        g.drawLine ({ tick.getStart().translated (0.0f, 0.8f), tick.getEnd().translated (0.0f, 0.8f) }, width);
        g.setColour (colours::ink.withAlpha (major ? 0.95f : 0.75f));
        g.drawLine (tick, width);
    }

    const auto legendFont = fonts.get (10.5f, true);
    const auto legendHeight = std::ceil (legendFont.getAscent() + legendFont.getDescent());

    auto legendAt = [&] (const juce::String& text, float angle)
    {
        if (text.isEmpty())
            return;
        const auto w = textWidth (legendFont, text);
        // The text's reach towards the knob depends on the angle: half its width counts at the
        // sides and a reduced half height at the top. At angle 0 with a height of 13 the centre
        // lies 1.5 + 5.2, so 6.7, beyond the ticks.
        const auto dx = std::abs (std::sin (angle));
        const auto dy = std::abs (std::cos (angle));
        const auto distance = geometry.tickOuter + 1.5f + 0.5f * w * dx + 0.5f * legendHeight * dy * 0.8f;
        auto centre = polar (c, distance, angle);

        // Beside the scale, text starts 3 from the tick's end and grows outwards at the same
        // height. The middle legend is passed exactly 0, so it keeps its place above the knob.
        if (knob.legendsBeside && angle != 0.0f)
        {
            const auto end = polar (c, geometry.tickOuter, angle);
            const auto side = angle < 0.0f ? -1.0f : 1.0f;
            centre = { end.x + side * (3.0f + 0.5f * w), end.y };
        }

        const auto box = Rectangle<float> (w + 2.0f, legendHeight).withCentre (centre);
        drawEngravedText (g, text, box.expanded (4.0f, 0.0f), legendFont, juce::Justification::centred);
        boxes.push_back (box.reduced (1.0f, 2.0f));
    };

    legendAt (knob.minLegend, sweepStart);
    legendAt (knob.maxLegend, sweepEnd);
    legendAt (knob.midLegend, 0.0f);

    if (knob.caption.isEmpty())
        return boxes;

    const auto font = fonts.get (11.5f, true).withExtraKerningFactor (0.08f);
    const auto w = textWidth (font, knob.caption) + 2.0f;
    const auto h = std::ceil (font.getAscent() + font.getDescent());
    // Room for the middle legend, which only a caption above the knob has to clear.
    const auto midSpace = knob.midLegend.isNotEmpty() ? legendHeight - 1.0f : 0.0f;

    // Below the knob the caption goes under the end legends.
    auto scaleBottom = c.y + geometry.tickOuter;
    // The 2 added here undoes the vertical tightening of the stored boxes, so the caption clears
    // the full legend height.
    for (auto& b : boxes)
        scaleBottom = juce::jmax (scaleBottom, b.getBottom() + 2.0f);

    juce::Point<float> centre;

    // Distances run from the tick ends to the caption's centre, hence the half width or half
    // height. Above the knob, with a caption 14 high and a middle space of 12, the centre is 2 +
    // 12 + 7, so 21, beyond the ticks.
    switch (knob.captionPlace)
    {
        case CaptionPlace::above: centre = { c.x, c.y - geometry.tickOuter - 2.0f - midSpace - 0.5f * h }; break;
        case CaptionPlace::below: centre = { c.x, scaleBottom + 0.5f * h - 1.0f }; break;
        case CaptionPlace::left: centre = { c.x - geometry.tickOuter - 3.0f - 0.5f * w, c.y }; break;
        case CaptionPlace::right: centre = { c.x + geometry.tickOuter + 3.0f + 0.5f * w, c.y }; break;
    }

    const auto box = Rectangle<float> (w, h).withCentre (centre);
    drawEngravedText (g, knob.caption, box.expanded (4.0f, 0.0f), font, juce::Justification::centred);
    boxes.push_back (box.reduced (1.0f, 2.0f));

    return boxes;
}

juce::Image renderPanel (const ArtFonts& fonts)
{
    // The pixels start uncleared, so the plate must be drawn first and cover all of the 1600 x 850
    // bitmap.
    juce::Image panel (juce::Image::RGB, 1600, 850, false);
    juce::Graphics g (panel);
    TextChecker checker;

    drawPlate (g, { 0.0f, 0.0f, 1600.0f, 850.0f });
    drawRackEars (g);
    drawSections (g, fonts, checker);

    // Each box is filed under the knob's layoutId, so a knob's own area is never reported against
    // its texts. A message about a legend shows the knob's caption, as the boxes come back without
    // their text.
    for (auto& knob : panelKnobs())
        for (auto& box : drawKnobScale (g, fonts, knob, bodyCentre (knob)))
            checker.add (knob.layoutId, knob.caption, box);

    drawLevelBarsWindow (g, fonts, checker);
    drawGateKeyWindow (g, fonts, checker);
    drawGrMeter (g, fonts);
    drawStepLamps (g, fonts, checker);
    drawAnalyzerWindow (g, fonts, checker);
    drawBrand (g, fonts, checker);

    // Runs last, when every helper has added its text.
    checker.report();
    return panel;
}

} // namespace slvx4820::artgen
