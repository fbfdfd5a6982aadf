/*
 * Draws the static artwork of the EQ workspace and holds the layout that the artwork and its
 * preview share. Positions are in workspace units, and workspaceToPixels turns them into pixels at
 * two per unit. The panel comes first: the switch and button pictures start from a piece cut out
 * of the finished panel, so their edges blend in when they are laid back at the same place.
 */
#include "WorkspaceArt.h"

#include "PanelArt.h"

namespace slvx4820::artgen
{
namespace
{
    using juce::Rectangle;

    // One entry for each workspaceKnobs entry, matched by index, so both lists need the same
    // length and order. The values lie 4 right of the knob centres: the first knob's is 213 + 33 =
    // 246, against 250 here.
    constexpr float knobCentres[] = { 250, 357, 492, 570, 648, 748, 826, 904, 1026, 1133 };

    // A box around neighbouring knobs. left and right are its edges in workspace units; the top at
    // 522 and the height of 182 are the same for each group.
    struct BandGroup
    {
        const char* title;
        const char* name;
        float left, right;
    };

    const BandGroup bandGroups[] = { { "LF", "FOUNDATION", 190, 404 },
                                     { "LMF", "BODY", 432, 690 },
                                     { "HMF", "FOCUS", 700, 948 },
                                     { "HF", "AIR", 968, 1178 } };

    // The inner area; its window is drawn 5 units larger on each side. The two headings above line
    // up with its edges at 164 and 1196.
    const Rectangle<float> analyzerArea { 164, 130, 1032, 370 };
    // The workspace preview writes its sample description into the same numbers, so the two have
    // to move together.
    const Rectangle<float> descriptionBox { 1253, 381, 176, 63 };

    void drawPlate (juce::Graphics& g, Rectangle<float> area)
    {
        g.setGradientFill ({ colours::plateTop, 0.0f, area.getY(), colours::plateBottom, 0.0f, area.getBottom(), false });
        g.fillRect (area);

        // Gives each row one faint shade across its full width, which reads as a horizontal grain.
        // It steps by whole units of g, so it is called before the panel is scaled, making each
        // row one pixel high.
        for (int y = (int) area.getY(); y < (int) area.getBottom(); ++y)
        {
            const auto n = hashNoise (y * 5 + 11) - 0.5f;
            // The sign of n picks lightening or darkening, and the negative factor makes the alpha
            // positive again: 0.5 gives 4 % white, -0.5 gives 3 % black.
            g.setColour (n > 0 ? juce::Colours::white.withAlpha (0.08f * n) : juce::Colours::black.withAlpha (-0.06f * n));
            g.fillRect (area.getX(), (float) y, area.getWidth(), 1.0f);
        }
    }

    // The light line goes first, half a unit lower, and the dark line covers most of it. The
    // sliver left below looks like the lit lower edge of a cut.
    void drawGroove (juce::Graphics& g, const juce::Path& path, float lineWidth)
    {
        g.setColour (colours::emboss.withAlpha (0.9f));
        g.strokePath (path, juce::PathStrokeType (lineWidth), juce::AffineTransform::translation (0.0f, 0.5f));
        g.setColour (colours::ink.withAlpha (0.42f));
        g.strokePath (path, juce::PathStrokeType (lineWidth));
    }

    // The light outline lies one unit lower and is mostly hidden by the fill, leaving a bright lip
    // at the bottom that makes the window look sunken.
    void drawDarkWindow (juce::Graphics& g, Rectangle<float> r, float corner)
    {
        g.setColour (colours::emboss.withAlpha (0.9f));
        g.drawRoundedRectangle (r.translated (0.0f, 1.0f), corner, 1.2f);
        g.setGradientFill ({ colours::windowDark, r.getX(), r.getY(), colours::windowDark.brighter (0.25f), r.getX(),
                             r.getBottom(), false });
        g.fillRoundedRectangle (r, corner);
        g.setColour (colours::chipRim);
        g.drawRoundedRectangle (r, corner, 1.0f);
    }

    void drawLightCard (juce::Graphics& g, Rectangle<float> r)
    {
        g.setColour (colours::emboss.withAlpha (0.9f));
        g.drawRoundedRectangle (r.translated (0.0f, 1.0f), 4.0f, 1.2f);
        g.setGradientFill ({ juce::Colour (0xffcfc8b8), r.getX(), r.getY(), juce::Colour (0xffe0dacb), r.getX(),
                             r.getBottom(), false });
        g.fillRoundedRectangle (r, 4.0f);
        // A shadow that fades out over the top 6 units, so the card seems to lie below the plate's
        // surface. The outline comes last to cover the edges of the fills.
        g.setGradientFill ({ juce::Colours::black.withAlpha (0.16f), r.getX(), r.getY(), juce::Colours::transparentBlack,
                             r.getX(), r.getY() + 6.0f, false });
        g.fillRoundedRectangle (r.withHeight (6.0f), 3.0f);
        g.setColour (colours::ink.withAlpha (0.55f));
        g.drawRoundedRectangle (r, 4.0f, 0.8f);
    }

    // Cuts out the panel pixels beneath a control. The mode switch at (1278, 230), 120 x 138,
    // becomes the pixel area (2564, 540), 240 x 276. The copy is essential: a clipped image shares
    // its pixels with the panel, so drawing on it would change the panel itself.
    juce::Image cropBackground (const juce::Image& panel, Rectangle<float> workspaceBounds)
    {
        const auto pixels = workspaceBounds.transformedBy (workspaceToPixels()).toNearestInt();
        return panel.getClippedImage (pixels).createCopy().convertedToFormat (juce::Image::RGB);
    }
} // namespace

// Built on the first call and kept, so references to it stay valid. Large and small knobs share
// one centre line: 586 + 33 and 594 + 25 are both 619. The order must match knobCentres.
const std::vector<WorkspaceKnob>& workspaceKnobs()
{
    static const std::vector<WorkspaceKnob> knobs {
        { "eq.foundation.amountDb", "GAIN", { 213, 586, 66, 66 } }, { "eq.foundation.frequency", "FREQ", { 328, 594, 50, 50 } },
        { "eq.body.amountDb", "GAIN", { 455, 586, 66, 66 } },       { "eq.body.frequency", "FREQ", { 541, 594, 50, 50 } },
        { "eq.body.q", "Q", { 619, 594, 50, 50 } },                 { "eq.focus.amountDb", "GAIN", { 711, 586, 66, 66 } },
        { "eq.focus.frequency", "FREQ", { 797, 594, 50, 50 } },     { "eq.focus.q", "Q", { 875, 594, 50, 50 } },
        { "eq.air.amountDb", "GAIN", { 989, 586, 66, 66 } },        { "eq.air.frequency", "FREQ", { 1104, 594, 50, 50 } },
    };
    return knobs;
}

// This switch and the three buttons are all centred on x = 1338, as is the name plate above them.
juce::Rectangle<float> workspaceModeSwitchBounds()
{
    return { 1278, 230, 120, 138 };
}

juce::Rectangle<float> workspaceButtonBounds (const juce::String& id)
{
    if (id == "back")
        return { 1271, 628, 134, 42 };
    if (id == "compare")
        return { 1276, 524, 124, 42 };
    // Any id other than "back" and "compare" gets this rectangle; renderWorkspaceButton chooses
    // its text in the same way.
    return { 1298, 462, 80, 42 };
}

juce::AffineTransform workspaceToPixels()
{
    // Scales first, then shifts, so the offset stays in pixels: (100, 100) becomes (208, 280). The
    // 1584 x 788 view ends at (3176, 1656), within the 3200 x 1700 picture.
    return juce::AffineTransform::scale (2.0f).translated (8.0f, 80.0f);
}

juce::Image renderWorkspacePanel (const ArtFonts& fonts)
{
    // The image is not cleared because the plate covers every pixel. The plate is drawn before the
    // transform so that it also fills the margins around the view.
    juce::Image image (juce::Image::RGB, 3200, 1700, false);
    juce::Graphics g (image);
    drawPlate (g, image.getBounds().toFloat());

    g.addTransform (workspaceToPixels());

    // Outer frame and the analyzer's window.
    {
        juce::Path frame;
        frame.addRoundedRectangle (Rectangle<float> (148, 72, 1288, 642), 8.0f);
        drawGroove (g, frame, 0.8f);
    }

    drawDarkWindow (g, analyzerArea.expanded (5.0f), 6.0f);
    drawEngravedText (g, "EQUALIZER", { 164, 100, 300, 22 }, fonts.get (17.0f, true).withExtraKerningFactor (0.2f),
                      juce::Justification::centredLeft, 0.5f);
    drawEngravedText (g, "SELVANE", { 896, 100, 300, 22 }, fonts.get (17.0f, true).withExtraKerningFactor (0.24f),
                      juce::Justification::centredRight, 0.5f, colours::ink.withAlpha (0.75f));

    // Band groups with their scales.
    for (auto& band : bandGroups)
    {
        const auto titleFont = fonts.get (14.0f, true).withExtraKerningFactor (0.14f);
        const auto title = juce::String (band.title) + "  " + band.name;
        const auto width = textWidth (titleFont, title) + 20.0f;
        const auto centreX = 0.5f * (band.left + band.right);

        juce::Path box;
        box.addRoundedRectangle (Rectangle<float> (band.left, 522, band.right - band.left, 182), 6.0f);
        {
            juce::Graphics::ScopedSaveState state (g);
            // Leaves a gap in the box's top edge for the title. The saved state ends before the
            // plate is drawn, since this clip would otherwise hide the plate too. The plate is 6
            // narrower than the gap, about 3 on each side.
            g.excludeClipRegion (Rectangle<float> (width, 18.0f).withCentre ({ centreX, 522.0f }).toNearestInt());
            drawGroove (g, box, 0.8f);
        }
        const auto plate = Rectangle<float> (width - 6.0f, 20.0f).withCentre ({ centreX, 522.0f });
        drawNamePlate (g, title, plate, titleFont);
    }

    for (size_t i = 0; i < workspaceKnobs().size(); ++i)
    {
        const auto& wk = workspaceKnobs()[i];
        // A copy, so the new bounds and caption do not reach the panel's own knob. The rest of its
        // scale data is kept.
        auto knob = *findPanelKnob (wk.layoutId);
        knob.bounds = wk.bounds;
        knob.caption = wk.caption;
        knob.captionPlace = CaptionPlace::above;
        drawKnobScale (g, fonts, knob, wk.bounds.getCentre());

        // The card for the knob's value, one unit wider on each side than the text box in the
        // preview: 250 gives 209 to 283.
        drawLightCard (g, Rectangle<float> (knobCentres[i] - 40.0f, 664.0f, 72.0f, 25.0f).expanded (1.0f, 0.0f));
    }

    // Character column.
    {
        const auto font = fonts.get (13.0f, true).withExtraKerningFactor (0.16f);
        const auto plate = Rectangle<float> (textWidth (font, "CHARACTER") + 18.0f, 20.0f).withCentre ({ 1338.0f, 212.0f });
        drawNamePlate (g, "CHARACTER", plate, font);
    }
    drawLightCard (g, descriptionBox.expanded (2.0f));

    return image;
}

juce::Image renderWorkspaceModeSwitch (const ArtFonts& fonts, const juce::Image& panel, int selected)
{
    const auto bounds = workspaceModeSwitchBounds();
    auto image = cropBackground (panel, bounds);
    juce::Graphics g (image);
    // Doubles the units without the panel's offset, because the crop already starts at the
    // control's corner. The inset of 3 leaves a rim of plain background.
    g.addTransform (juce::AffineTransform::scale (2.0f));
    drawSegments (g, fonts, Rectangle<float> (3, 3, bounds.getWidth() - 6, bounds.getHeight() - 6),
                  { "NOBLE", "CONSOLE", "PURE" }, true, selected, 13.0f, true);
    return image;
}

juce::Image renderWorkspaceButton (const ArtFonts& fonts, const juce::Image& panel, const juce::String& id,
                                   ButtonState state)
{
    const auto bounds = workspaceButtonBounds (id);
    auto image = cropBackground (panel, bounds);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    const auto text = id == "back" ? "BACK TO STRIP" : id == "compare" ? "COMPARE" : "EQ IN";
    // The face leaves 4 units above and 6 below, so a height of 42 gives a face of 32.
    drawButtonFace (g, fonts, Rectangle<float> (3, 4, bounds.getWidth() - 6, bounds.getHeight() - 10), text,
                    id != "back", state, 13.0f);
    return image;
}

} // namespace slvx4820::artgen
