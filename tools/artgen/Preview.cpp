/*
 * Composes finished pictures from the generated images so that the art can be judged without the
 * editor running. The panel and workspace previews lay out a backdrop, then place filmstrip
 * frames, buttons and readouts over it in canvas units, under the same kind of 1.055 zoom. The
 * control sheet instead lines up button states and meter positions in a grid. Images are looked up
 * by names built from control ids, so ids, state words and file names have to agree. Transforms
 * and clips build up on one Graphics object, which makes the order of the drawing steps matter.
 */
#include "Preview.h"

#include "ControlArt.h"
#include "KnobArt.h"
#include "KnobScales.h"
#include "PanelArt.h"
#include "WorkspaceArt.h"

namespace slvx4820::artgen
{
namespace
{
    using juce::Rectangle;

    // Looks up with find because the set is const. A name that is not in the set gives a null
    // image, which drawFrame skips, so one absent strip leaves a gap and the rest of the preview
    // is still drawn.
    juce::Image imageNamed (const ImageSet& images, const juce::String& fileName)
    {
        auto it = images.find (fileName);
        return it != images.end() ? it->second : juce::Image();
    }

    // Draws one cell of a vertical filmstrip, stretched to the target. Frame 0 is the top cell and
    // frame must stay below frames, or the source area falls beneath the strip. The target's
    // fractions are cut off, not rounded.
    void drawFrame (juce::Graphics& g, const juce::Image& strip, int frames, int frame, Rectangle<float> target)
    {
        if (! strip.isValid())
            return;

        // Integer division: strip height should be a multiple of frames, since a remainder would
        // shift every later cell's source a little.
        const auto h = strip.getHeight() / frames;
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (strip, (int) target.getX(), (int) target.getY(), (int) target.getWidth(), (int) target.getHeight(),
                     0, frame * h, strip.getWidth(), h);
    }

    /** The level bars' unlit segments, as the editor paints them with no signal. */
    void drawUnlitLevelBars (juce::Graphics& g, Rectangle<float> bounds)
    {
        // Left edges of four columns in two pairs; the columns of a pair are 11.001 apart.
        const float columns[] = { 4.276f, 15.277f, 57.589f, 68.59f };

        for (auto x : columns)
            for (int s = 0; s < 24; ++s)
            {
                // Segments count from the top: 0 and 1 are red, 2 to 5 amber and 6 to 23 green.
                // The pitch of 10.0705 less the height of 7.447 leaves a gap of about 2.6 between
                // them.
                const auto colour = s < 2 ? juce::Colour (0xffd8453a) : s < 6 ? juce::Colour (0xffd89b3a) : juce::Colour (0xff54c05e);
                const Rectangle<float> r (bounds.getX() + x, bounds.getY() + 4.12f + 10.0705f * (float) s, 6.601f, 7.447f);
                g.setGradientFill ({ colour.darker (0.88f).withAlpha (0.75f), r.getX(), r.getY(),
                                     colour.darker (0.96f).withAlpha (0.75f), r.getX(), r.getBottom(), false });
                g.fillRoundedRectangle (r, 1.5f);
            }
    }

    /** The gate key meter's two columns of unlit lamps. */
    void drawUnlitGateLamps (juce::Graphics& g, Rectangle<float> bounds)
    {
        // The lamps keep 7 units clear of the sides and 9 of the top and bottom. Ten rows share
        // the remaining height.
        const Rectangle<float> a (bounds.getX() + 7.0f, bounds.getY() + 9.0f, bounds.getWidth() - 14.0f, bounds.getHeight() - 18.0f);
        const auto r = a.getHeight() / 10.0f;
        // The diameter is the smallest of three limits. An inner area of 26 x 182 gives rows of
        // 18.2, so the limits are 9.88, 15.2 and 11, and 9.88 wins. The column centres lie 0.46 of
        // the width apart, so lamps of at most 0.38 cannot touch sideways.
        const auto d = juce::jmin (0.38f * a.getWidth(), juce::jmin (r - 3.0f, 11.0f));

        for (auto x : { a.getX() + 0.27f * a.getWidth(), a.getRight() - 0.27f * a.getWidth() })
            for (int i = 0; i < 10; ++i)
            {
                // Row 0 is the bottom one, and the half added to i centres the lamp in its row.
                const auto l = Rectangle<float> (d, d).withCentre ({ x, a.getBottom() - ((float) i + 0.5f) * r });
                g.setColour (juce::Colours::black.withAlpha (0.3f));
                // Painted from back to front: a soft shadow set slightly lower, a dark ring 1.2
                // wider on each side, then the lens, which is 0.6 smaller so that the ring stays
                // visible around it.
                g.fillEllipse (l.getX() - 0.5f, l.getY() + 1.1f, d + 1.0f, d + 1.0f);
                g.setColour (juce::Colour (0xff17140f));
                g.fillEllipse (l.expanded (1.2f));
                const auto b = l.reduced (0.6f);
                g.setGradientFill ({ juce::Colour (0xff1d3a22), b.getCentreX(), b.getY(), juce::Colour (0xff112315),
                                     b.getCentreX(), b.getBottom(), false });
                g.fillEllipse (b);
            }
    }

    void drawHeader (juce::Graphics& g, const ArtFonts& fonts)
    {
        g.setGradientFill ({ juce::Colour (0xff1b1c1a), 0.0f, 0.0f, juce::Colour (0xff30261e), 0.0f, 52.0f, false });
        g.fillRect (0, 0, 1584, 52);
        g.setColour (juce::Colour (0xff826140).withAlpha (0.7f));
        g.fillRect (0, 51, 1584, 1);

        g.setFont (fonts.get (13.0f, true));
        // The chips start at x = 56, 136 and 216: 62 wide with gaps of 18. The text box is taller
        // than the chip but shares its middle at y = 26.
        auto x = 56.0f;
        for (auto* label : { "GATE", "COMP", "EQ" })
        {
            g.setColour (juce::Colour (0xff26221c));
            g.fillRoundedRectangle (x, 14.0f, 62.0f, 24.0f, 4.0f);
            g.setColour (colours::cream.withAlpha (0.9f));
            g.drawText (label, Rectangle<float> (x, 10.0f, 62.0f, 32.0f), juce::Justification::centred, true);
            x += 80.0f;
        }
    }
} // namespace

juce::Image renderPanelPreview (const ArtFonts& fonts, const ImageSet& images)
{
    return renderPanelPreview (fonts, images, { 0, 0, 1584, 840 }, 1.0f);
}

// Draws the whole view every time and lets the image bounds cut out the region, so a magnified
// detail is drawn at the larger scale and not enlarged from a finished preview.
juce::Image renderPanelPreview (const ArtFonts& fonts, const ImageSet& images, juce::Rectangle<int> region, float scale)
{
    juce::Image preview (juce::Image::RGB, juce::roundToInt ((float) region.getWidth() * scale),
                         juce::roundToInt ((float) region.getHeight() * scale), true);
    juce::Graphics g (preview);
    // Moves the region's corner to the origin first and scales afterwards. With a region at (100,
    // 50) and scale 2, canvas point (110, 60) lands on pixel (20, 20).
    g.addTransform (juce::AffineTransform::translation (-region.toFloat().getPosition()).scaled (scale));
    drawHeader (g, fonts);

    // Has to come after the header and before the zoom. The zoom is about the centre of the panel
    // area, (792, 446), and lifts its top edge from 52 to about 30, so without this clip the panel
    // would paint over the header.
    g.reduceClipRegion (0, 52, 1584, 788);
    g.addTransform (juce::AffineTransform::scale (1.055f, 1.055f, 792.0f, 446.0f));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto panel = imageNamed (images, "panel_3d.png");
    // Copies the panel from pixel (4, 40) to canvas (0, 52) at its own size. This is the same
    // shift of -4 and +12 that toCanvas applies, so the two must change together.
    g.drawImage (panel, 0, 52, 1584, 788, 4, 40, 1584, 788);

    // Panel bitmap pixels to canvas units.
    const auto toCanvas = [] (Rectangle<float> r) { return r.translated (-4.0f, 12.0f); };

    for (auto& knob : panelKnobs())
        drawFrame (g, imageNamed (images, knob.image + ".png"), knobFrames, frameForPosition (knob.defaultPosition),
                   toCanvas (knob.bounds));

    // Each id serves twice: "gate_in" finds the rectangle "toggle:gate_in" and the file
    // "button_gate_in_off.png". The picture is drawn at its own size, so the rectangle supplies
    // the corner alone.
    const std::map<juce::String, juce::String> toggleDefaults { { "gate_in", "off" },  { "eq_in", "on" },
                                                                { "comp_in", "on" },   { "ext_sc", "off" },
                                                                { "pre_eq", "on" },    { "auto_release", "off" },
                                                                { "polarity", "off" }, { "key_listen", "off" } };
    for (auto& [id, state] : toggleDefaults)
    {
        const auto bounds = toCanvas (panelControlBounds ("toggle:" + id));
        g.drawImageAt (imageNamed (images, "button_" + id + "_" + state + ".png"), (int) bounds.getX(), (int) bounds.getY());
    }

    // The number is the position's index and ends the file name: comp_mode at 2 uses
    // "button_comp_mode_2.png", its third position.
    const std::map<juce::String, int> switchDefaults { { "gate_mode", 0 }, { "comp_mode", 2 }, { "slope", 0 }, { "eq_mode", 0 } };
    for (auto& [id, index] : switchDefaults)
    {
        const auto bounds = toCanvas (panelControlBounds ("switch:" + id));
        g.drawImageAt (imageNamed (images, "button_" + id + "_" + juce::String (index) + ".png"), (int) bounds.getX(),
                       (int) bounds.getY());
    }

    drawFrame (g, imageNamed (images, "meter_gr_needle.png"), 120, 0, toCanvas (panelControlBounds ("meter.gr")));
    drawUnlitLevelBars (g, toCanvas (panelControlBounds ("levelBars")));
    drawUnlitGateLamps (g, toCanvas (panelControlBounds ("gateKeyMeter")));

    // The lamp has a fixed size of 10.5 and is centred on the control, so the control's own width
    // and height do not affect it.
    for (auto* id : { "inputClipLamp", "outputClipLamp" })
        drawLamp (g, Rectangle<float> (10.5f, 10.5f).withCentre (toCanvas (panelControlBounds (id)).getCentre()),
                  colours::clipRed, false);

    return preview;
}

juce::Image renderWorkspacePreview (const ArtFonts& fonts, const ImageSet& images)
{
    juce::Image preview (juce::Image::RGB, 1584, 788, true);
    juce::Graphics g (preview);
    g.fillAll (juce::Colour (0xff1b1c1a));

    // Zooms about the view's centre. The clip below is set after the zoom and is therefore in
    // workspace units; it is centred on the same point, (792, 394).
    g.addTransform (juce::AffineTransform::scale (1.055f, 1.055f, 792.0f, 394.0f));
    g.reduceClipRegion (juce::Rectangle<float> ({ 137.20088f, 62.746536f }, { 1446.7991f, 725.2535f }).toNearestInt());
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Shrinks the picture by half, from pixel (8, 80). It undoes workspaceToPixels, so a change to
    // that mapping has to be made here too.
    g.drawImage (imageNamed (images, "eq_workspace_panel.png"), 0, 0, 1584, 788, 8, 80, 3168, 1576);

    for (auto& wk : workspaceKnobs())
    {
        // The workspace entry gives the place, while the strip and the default position come from
        // the panel knob. Each layoutId therefore has to name an existing panel knob.
        const auto* knob = findPanelKnob (wk.layoutId);
        drawFrame (g, imageNamed (images, knob->image + ".png"), knobFrames, frameForPosition (knob->defaultPosition),
                   wk.bounds);
    }

    const auto modeBounds = workspaceModeSwitchBounds();
    // The switch and button art has two pixels per workspace unit, so it is fitted to the bounds
    // and not drawn at its own size.
    g.drawImage (imageNamed (images, "eq_workspace_mode_0.png"), modeBounds);

    for (auto& [id, state] : std::map<juce::String, juce::String> { { "back", "off" }, { "compare", "off" }, { "in", "on" } })
        g.drawImage (imageNamed (images, "eq_workspace_" + id + "_" + state + ".png"), workspaceButtonBounds (id));

    g.setColour (juce::Colour (0xff302b25));
    g.setFont (fonts.get (16.0f, true));
    // These run in the order of workspaceKnobs and lie 4 right of each knob's centre. The box from
    // -40 with a width of 72 makes up for that: 250 gives 210 to 282, whose middle is 246, the
    // first knob's centre.
    const float centres[] = { 250, 357, 492, 570, 648, 748, 826, 904, 1026, 1133 };
    const char* texts[] = { "0.0 dB", "70 Hz", "0.0 dB", "470 Hz", "0.71", "0.0 dB", "2.70 kHz", "0.71", "0.0 dB", "10.0 kHz" };
    for (int i = 0; i < 10; ++i)
        g.drawText (texts[i], Rectangle<float> (centres[i] - 40.0f, 664.0f, 72.0f, 25.0f), juce::Justification::centred, true);

    g.setFont (fonts.get (14.5f, false));
    // The box repeats the description card's area in the workspace panel. A minimum horizontal
    // scale of 1.0 keeps the letters from being squeezed.
    g.drawFittedText ("Broad curves\nwith gentle interaction", Rectangle<int> (1253, 381, 176, 63), juce::Justification::centred, 3, 1.0f);

    return preview;
}

juce::Image renderControlSheet (const ImageSet& images)
{
    constexpr float scale = 3.0f;
    juce::Image sheet (juce::Image::RGB, 1260, 1520, true);
    juce::Graphics g (sheet);
    // Drawn before the scale is set, so the target is in sheet pixels: a 420 x 373 piece of plate
    // enlarged about three times. Everything after it is placed in units of three pixels.
    g.drawImage (imageNamed (images, "panel_3d.png"), 0, 0, 1260, 1120, 140, 380, 420, 373);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    auto y = 4.0f;
    for (auto& toggle : panelToggles())
    {
        auto x = 4.0f;
        for (auto* state : { "off", "on", "pressed" })
        {
            const auto image = imageNamed (images, "button_" + toggle.id + "_" + state + ".png");
            g.drawImageAt (image, (int) x, (int) y);
            x += (float) image.getWidth() + 8.0f;
        }
        y += 46.0f;
    }

    y = 4.0f;
    // A vertical switch is tall, so its positions stand side by side, 52 apart, and y moves on by
    // 88 after the last one. Other switches stack their positions 46 apart, so y has already moved
    // on when the loop ends.
    for (auto& s : panelSwitches())
    {
        auto x = 240.0f;
        for (int i = 0; i < s.labels.size(); ++i)
        {
            const auto image = imageNamed (images, "button_" + s.id + "_" + juce::String (i) + ".png");
            g.drawImageAt (image, (int) x, (int) y);
            x += s.vertical ? 52.0f : 0.0f;
            if (! s.vertical)
                y += 46.0f;
        }
        if (s.vertical)
            y += 88.0f;
    }

    // The gain-reduction meter at rest, at 3 dB (frame 37) and at full deflection.
    const auto panel = imageNamed (images, "panel_3d.png");
    const auto needle = imageNamed (images, "meter_gr_needle.png");
    auto x = 4.0f;
    for (auto frame : { 0, 37, 119 })
    {
        // The windows sit below the plate: y = 380 is pixel 1140, and the plate ends at 1120. The
        // 160 x 116 panel area is shown at three quarters, giving 120 x 87, and the needle is
        // stretched over the same rectangle.
        const Rectangle<float> window (x, 380.0f, 120.0f, 87.0f);
        g.drawImage (panel, (int) x, 380, 120, 87, 1266, 221, 160, 116);
        drawFrame (g, needle, 120, frame, window);
        x += 130.0f;
    }

    return sheet;
}

} // namespace slvx4820::artgen
