/*
 * Paints the analyzer back to front: background with its grid, heading line, then the spectrum and
 * response curves clipped to the plot, and handles or a focus outline last. Two results are kept
 * between paints: the background image, redrawn when its size, form or axis ranges change, and the
 * spectrum paths, rebuilt when spectrumDirty is set. The response curves and their paths are only
 * read here, so rebuildResponses must have run after any parameter change. Both forms share these
 * functions, with the expanded flag choosing sizes, labels and which overlays appear.
 */
#include "ui/analyzer/EqAnalyzer.h"

#include "dsp/NearlyEqual.h"
#include "ui/workspace/FrequencyText.h"

#include <algorithm>
#include <cmath>

namespace slvx4820::ui
{

namespace
{
    // Opaque, so leader lines and curves do not show through the label boxes drawn over them.
    const juce::Colour handleFill { 0xff1c201b };

    // Insets every side by d but stops the size at zero: a width of 3 inset by 2 gives 0, not -1.
    juce::Rectangle<float> reducedNotNegative (juce::Rectangle<float> r, float d)
    {
        return { r.getX() + d, r.getY() + d, std::max (0.0f, r.getWidth() - 2.0f * d), std::max (0.0f, r.getHeight() - 2.0f * d) };
    }

    // plusAtZero settles only the case of exact zero: the cursor readout shows +0.0, while a flat
    // band gain shows no sign.
    juce::String signedFixed (float value, int decimals, bool plusAtZero)
    {
        const bool plus = plusAtZero ? value >= 0.0f : value > 0.0f;
        return (plus ? "+" : "") + formatFixedDecimals (value, decimals);
    }

    // The casts cut off fractions, so this suits only whole hertz below 1000 and whole kilohertz
    // above: 5000 gives 5k, but 1500 would give 1k.
    juce::String gridFrequencyLabel (float hz)
    {
        if (hz < 1000.0f)
            return juce::String ((int) hz);

        return juce::String ((int) (hz / 1000.0f)) + "k";
    }
}

//==============================================================================
void EqAnalyzer::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto plot = plotBounds();

    // Besides skipping an unreadable plot, this keeps the width above zero for drawHeadings, which
    // divides by it.
    if (plot.getWidth() < 10.0f || plot.getHeight() < 10.0f)
        return;

    drawCachedBackground (g, bounds, plot);
    drawHeadings (g, plot);

    {
        // The clip lasts only for this block. The filter tabs drawn afterwards reach outside the
        // plot and would be cut off if it were still active.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::roundToInt (plot.getX()), juce::roundToInt (plot.getY()),
                            juce::roundToInt (plot.getWidth()), juce::roundToInt (plot.getHeight()));

        drawSpectrum (g, plot);
        drawResponses (g, plot);

        if (expanded)
        {
            drawFilterGuides (g);

            const bool hoverInPlot = hoverPosition.x >= plot.getX() && hoverPosition.x < plot.getRight()
                                  && hoverPosition.y >= plot.getY() && hoverPosition.y < plot.getBottom();

            if (hoverInPlot)
            {
                g.setColour (juce::Colour (0xffdcd5c2).withAlpha (0.15f));
                g.drawVerticalLine (juce::roundToInt (hoverPosition.x), plot.getY(), plot.getBottom());
            }

            // Handles come after the crosshair so that their filled boxes cover it.
            drawBandHandles (g);
        }
    }

    if (expanded)
    {
        drawFilterHandles (g);
        return;
    }

    // The first test ignores child components, while the second also accepts focus held by a
    // child.
    if (isMouseOver (false) || hasKeyboardFocus (true))
    {
        g.setColour (amber.withAlpha (0.7f));
        g.drawRoundedRectangle (reducedNotNegative (bounds, 2.0f), 4.0f, 1.0f);
    }
}

void EqAnalyzer::drawCachedBackground (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Rectangle<float> plot)
{
    // The clamp bounds the image's memory use, and it also keeps the later division by scale
    // valid. A scale that is not finite falls back to 1.
    auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    scale = std::isfinite (scale) ? std::clamp (scale, 0.5f, 8.0f) : 1.0f;

    // Rounded up so a partly covered device pixel still gets image data: 301 units at scale 1.5 is
    // 451.5, giving 452 pixels.
    const auto width = std::max (1, (int) std::ceil (bounds.getWidth() * scale));
    const auto height = std::max (1, (int) std::ceil (bounds.getHeight() * scale));

    // Anything that changes the background art must be part of this test, or a stale image stays
    // on screen. Pixel size alone is not enough: 600 units at scale 1 and 300 units at scale 2
    // both need 600 pixels, and only the local bounds tell them apart.
    const bool reusable = backgroundImage.isValid()
                       && backgroundImage.getWidth() == width && backgroundImage.getHeight() == height
                       && getLocalBounds() == backgroundBounds
                       && expanded == backgroundExpanded
                       && dsp::nearlyEqual (dbRange, backgroundDbRange)
                       && dsp::nearlyEqual (maxFrequencyHz, backgroundMaxHz);

    if (! reusable)
    {
        // Cleared: the last row and column may be only partly covered by the art.
        backgroundImage = juce::Image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
        backgroundBounds = getLocalBounds();
        backgroundExpanded = expanded;
        backgroundDbRange = dbRange;
        backgroundMaxHz = maxFrequencyHz;

        // This context ends with the enclosing block, so drawing into the image is finished before
        // the image is painted below.
        juce::Graphics ig (backgroundImage);
        ig.addTransform (juce::AffineTransform::scale (scale));

        if (expanded)
        {
            ig.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1c201e), 0.0f,
                                                                juce::Colour (0xff0d100e), bounds.getHeight()));
            ig.fillRect (bounds);
            ig.setColour (juce::Colours::black.withAlpha (0.65f));
            ig.drawRect (bounds, 1.0f);
        }
        else
        {
            ig.fillAll (juce::Colour (0xff151815));
            ig.setColour (juce::Colour (0xff81745a).withAlpha (0.8f));
            ig.drawRoundedRectangle (reducedNotNegative (bounds, 1.0f), 5.0f, 1.0f);
        }

        drawGrid (ig, plot);
    }

    // One image pixel per device pixel: drawn back through the inverse of the device scale with
    // nearest-pixel sampling, the renderer copies it as a plain blit (snapped to the nearest
    // whole device pixel where the component sits between pixels), with no resampling.
    const juce::Graphics::ScopedSaveState saved (g);
    // The rounded-up image can extend a fraction of a pixel past the component, and this trims the
    // excess.
    g.reduceClipRegion (getLocalBounds());
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (backgroundImage, juce::AffineTransform::scale (1.0f / scale));
}

// Runs only while the background image is being rebuilt, so any new state it reads must also join
// the reuse test there. The compact form keeps three frequency lines and the 0 dB line.
void EqAnalyzer::drawGrid (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    g.setFont (fonts.get (expanded ? 12.0f : 10.0f, false));

    constexpr float gridFrequencies[] = { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f };

    for (const auto f : gridFrequencies)
    {
        if (f > maxFrequencyHz)
            continue;

        // Exact comparison works because f is copied from the same literals in the table, with no
        // arithmetic in between.
        if (! expanded && f != 100.0f && f != 1000.0f && f != 10000.0f)
            continue;

        const auto x = xForFrequency (f);
        g.setColour (labelColour.withAlpha (0.12f));
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
        g.setColour (labelColour);
        g.drawText (gridFrequencyLabel (f),
                    juce::Rectangle<int> (juce::roundToInt (x - 22.0f), juce::roundToInt (plot.getBottom() + 4.0f), 44, 15),
                    juce::Justification::centred, true);
    }

    // With a range of 18 the lines fall at 18, 9, 0, -9 and -18 dB. The middle entry is a literal
    // zero, so the exact tests against 0 below hold.
    const float levels[] = { dbRange, dbRange / 2.0f, 0.0f, -dbRange / 2.0f, -dbRange };

    for (const auto v : levels)
    {
        if (! expanded && v != 0.0f)
            continue;

        const auto y = yForDb (v);
        g.setColour (labelColour.withAlpha (v == 0.0f ? 0.34f : 0.12f));
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        g.setColour (labelColour);
        // The box starts at 2 and ends 6 pixels left of the plot, so right-justified numbers line
        // up beside the axis.
        g.drawText ((v > 0.0f ? "+" : "") + formatFixedDecimals (v, 0),
                    juce::Rectangle<int> (2, juce::roundToInt (y - 8.0f), juce::roundToInt (plot.getX()) - 8, 16),
                    juce::Justification::centredRight, true);
    }

    if (! expanded)
        return;

    struct OutputLabel { const char* text; float fraction; };
    // Each fraction is (6 - dB) / 102, measured down from the top, so the scale runs from +6 to
    // -96: -24 sits at 30/102, about 0.29 of the height. The labels agree with the spectrum only
    // while yForLevel uses the same span.
    constexpr OutputLabel outputLabels[] = { { "0", 6.0f / 102.0f }, { "-24", 30.0f / 102.0f }, { "-48", 54.0f / 102.0f },
                                             { "-72", 78.0f / 102.0f }, { "-96", 1.0f } };

    g.setColour (spectrumColour.withAlpha (0.75f));

    for (const auto& label : outputLabels)
    {
        const auto y = plot.getY() + plot.getHeight() * label.fraction;
        g.drawText (label.text,
                    juce::Rectangle<int> (juce::roundToInt (plot.getRight() + 8.0f), juce::roundToInt (y - 8.0f), 35, 16),
                    juce::Justification::centredLeft, true);
    }
}

// In the expanded form the centre text shows the first that applies: a filter, a band, the curve
// value under the pointer, or the legend of EQ characters. Each case returns early, so the order
// of the blocks is the priority.
void EqAnalyzer::drawHeadings (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const int w = getWidth();
    const int halfWidth = w / 2;
    g.setFont (fonts.get (expanded ? 13.0f : 11.5f, true));

    if (! expanded)
    {
        g.setColour (amber);
        g.drawText ("EQ+FILTER / OUT", juce::Rectangle<int> (10, 6, w - 38, 16), juce::Justification::centredLeft, true);

        // The three strokes form an arrow pointing up and to the right in the top corner.
        const auto x0 = (float) (w - 21);
        g.setColour (labelColour);
        g.drawLine (x0, 17.0f, x0 + 8.0f, 9.0f, 1.1f);
        g.drawLine (x0 + 2.0f, 9.0f, x0 + 8.0f, 9.0f, 1.1f);
        g.drawLine (x0 + 8.0f, 9.0f, x0 + 8.0f, 15.0f, 1.1f);
        return;
    }

    g.setColour (amber);
    g.drawText ("EQ + FILTER / dB", juce::Rectangle<int> (13, 9, 155, 17), juce::Justification::centredLeft, true);
    g.setColour (spectrumColour);
    g.drawText ("OUTPUT / dBFS", juce::Rectangle<int> (w - 170, 9, 155, 17), juce::Justification::centredRight, true);

    // A drag takes priority over hover, so the readout stays with the dragged filter even when the
    // pointer is over something else.
    const int filter = dragFilter >= 0 ? dragFilter : hoverFilter;

    if (filter >= 0)
    {
        const auto hz = filterHz[(size_t) filter];
        const auto text = juce::String (filterNames[(size_t) filter]) + "    " + (hz > 0.0f ? formatHz (hz) : juce::String ("OFF"))
                        + (slope18 ? "    18 dB/oct" : "    12 dB/oct") + "    Drag left / right   |   Shift: fine";
        g.setColour (spectrumColour);
        g.drawText (text, juce::Rectangle<int> (halfWidth - 300, 9, 600, 17), juce::Justification::centred, true);
        return;
    }

    const int band = dragBand >= 0 ? dragBand : hoverBand;

    if (band >= 0)
    {
        const auto& settings = eqParameters.bands[(size_t) band];
        // Gains within 0.025 dB of zero are treated as flat, so 0.02 is shown without a plus sign.
        const auto amount = std::abs (settings.amountDb) < 0.025f ? 0.0f : settings.amountDb;
        auto text = juce::String (bandNames[(size_t) band]) + "    " + formatHz (settings.frequencyHz) + "    "
                  + signedFixed (amount, 1, false) + " dB";

        // Q is listed only for bands that have a Q parameter. A qScale of 1 reads as 0.71.
        if (qParameters[(size_t) band] != nullptr)
            text << "    Q " << formatFixedDecimals (settings.qScale * 0.71f, 2);

        g.setColour (amber);
        g.drawText (text, juce::Rectangle<int> (halfWidth - 230, 9, 460, 17), juce::Justification::centred, true);
        return;
    }

    if (plot.contains (hoverPosition))
    {
        // Turns the pointer position back into a frequency on the logarithmic axis. With a top of
        // 20000 Hz, the middle (t = 0.5) is 20 times the square root of 1000, about 632 Hz.
        const auto t = (hoverPosition.x - plot.getX()) / plot.getWidth();
        const auto f = 20.0f * std::pow (maxFrequencyHz / 20.0f, std::clamp (t, 0.0f, 1.0f));
        // The curve holds points 0 to 384, evenly spaced across the plot, and the value is
        // interpolated between neighbours. At t = 0.3, p is 115.2, so v lies 0.2 of the way from
        // point 115 to 116. The limit on j keeps the read inside the curve at the right edge.
        const auto p = std::clamp (t * 384.0f, 0.0f, 384.0f);
        const auto i = (size_t) std::floor (p);
        const auto j = std::min (i + 1, (size_t) 384);
        const auto& curve = curves[(size_t) currentMode];
        const auto v = curve[i] + (p - (float) i) * (curve[j] - curve[i]);

        g.setColour (labelColour);
        g.drawText (formatHz (f) + "     " + signedFixed (v, 1, true) + " dB",
                    juce::Rectangle<int> (halfWidth - 180, 9, 360, 17), juce::Justification::centred, true);
        return;
    }

    const int n = compareCurves ? 3 : 1;
    // Entries are 116 pixels apart, so starting 58 per entry left of the middle centres the row:
    // three entries start 174 pixels left.
    auto x0 = (float) (halfWidth - 58 * n);

    for (int k = 0; k < n; ++k)
    {
        const int m = compareCurves ? k : currentMode;
        g.setColour (m == currentMode ? amber : modeColours[(size_t) m]);
        g.drawHorizontalLine (17, x0, x0 + 18.0f);
        g.drawText (modeNames[(size_t) m], juce::Rectangle<float> (x0 + 25.0f, 9.0f, 82.0f, 17.0f),
                    juce::Justification::centredLeft, true);
        x0 += 116.0f;
    }
}

// The cached paths hold absolute plot coordinates, so spectrumDirty must be set when the size or
// top frequency changes, as well as when new levels arrive.
void EqAnalyzer::drawSpectrum (juce::Graphics& g, juce::Rectangle<float> plot)
{
    if (spectrumDirty)
    {
        // About one column per pixel, up to 1600; a wider plot gets wider columns. The lower limit
        // also protects the divisions by n.
        const auto n = std::clamp (juce::roundToInt (plot.getWidth()), 2, 1600);
        const auto half = 0.5 / n;
        const auto bottom = plot.getY() + plot.getHeight();
        const auto ratio = (double) maxFrequencyHz / 20.0;
        const auto binsPerHz = (double) OutputSpectrum::fftSize / spectrum.sampleRate;
        const auto& levels = spectrum.smoothedDb;
        constexpr double lastBin = OutputSpectrum::numBins - 1;

        spectrumLine.clear();
        // A path stores three values per point, a marker plus x and y, and there are n + 1 points.
        spectrumLine.preallocateSpace (3 * (n + 1));

        for (int j = 0; j <= n; ++j)
        {
            const auto t = (double) j / n;
            // Each column covers half a step on either side of its centre. The limits on t leave
            // the first and last columns with only their inner half.
            const auto fLo = 20.0 * std::pow (ratio, std::clamp (t - half, 0.0, 1.0));
            const auto fHi = 20.0 * std::pow (ratio, std::min (1.0, t + half));
            // Starting at 1 leaves out the DC bin, and the upper limit keeps every index below
            // inside the levels. Using lo as the lower limit for hi keeps the span from being
            // negative.
            const auto lo = std::clamp (fLo * binsPerHz, 1.0, lastBin);
            const auto hi = std::clamp (fHi * binsPerHz, lo, lastBin);

            float level;

            if (hi - lo < 1.0)
            {
                // Narrower than a bin: interpolate.
                const auto c = (lo + hi) / 2.0;
                // For a span from 10.2 to 10.6 the centre is 10.4, so the level is taken 0.4 of
                // the way from bin 10 to bin 11.
                const auto k = (size_t) c;
                const auto next = std::min (k + 1, (size_t) lastBin);
                level = levels[k] + (float) (c - (double) k) * (levels[next] - levels[k]);
            }
            else
            {
                // Many bins share the column: show their peak.
                level = OutputSpectrum::floorDb;

                // Rounding outwards includes partly covered bins, so a narrow peak is not lost:
                // 200.3 to 203.1 scans bins 200 to 204. lastBin is whole, so rounding hi up cannot
                // pass it.
                for (auto k = (size_t) std::floor (lo); k <= (size_t) std::ceil (hi); ++k)
                    level = std::max (level, levels[k]);
            }

            const juce::Point<float> point { plot.getX() + (float) t * plot.getWidth(), yForLevel (level) };

            if (j == 0)
                spectrumLine.startNewSubPath (point);
            else
                spectrumLine.lineTo (point);
        }

        // The fill is a closed copy running down to the plot's bottom edge. spectrumLine stays
        // open, so the stroke does not outline the sides and base.
        spectrumFill = spectrumLine;
        spectrumFill.lineTo (plot.getRight(), bottom);
        spectrumFill.lineTo (plot.getX(), bottom);
        spectrumFill.closeSubPath();
        spectrumDirty = false;
    }

    g.setGradientFill (juce::ColourGradient::vertical (spectrumColour.withAlpha (0.28f), plot.getY(),
                                                       spectrumColour.withAlpha (0.04f), plot.getBottom()));
    g.fillPath (spectrumFill);
    g.setColour (spectrumColour.withAlpha (0.55f));
    g.strokePath (spectrumLine, juce::PathStrokeType (expanded ? 1.3f : 1.0f));
}

void EqAnalyzer::drawResponses (juce::Graphics& g, juce::Rectangle<float>) const
{
    // Dimmed when nothing acts on the signal.
    const bool dimmed = globalBypass || (eqParameters.bypass && filterHz[0] <= 0.0f && filterHz[1] <= 0.0f);
    const auto lineAlpha = dimmed ? 0.55f : 1.0f;
    const auto glowAlpha = dimmed ? 0.32f : 0.12f;

    if (expanded && compareCurves)
    {
        for (const int offset : { 1, 2 })
        {
            // Steps through the other two characters: with 1 current, these are 2 and 0. The
            // current one is drawn after the loop so that it stays on top.
            const auto m = (size_t) ((currentMode + offset) % 3);
            g.setColour (modeColours[m].withAlpha (0.74f));
            // Filled, not stroked, so dashedPaths must already hold the outlines of the dashes.
            g.fillPath (dashedPaths[m]);
        }
    }

    const auto& path = curvePaths[(size_t) currentMode];
    g.setColour (amber.withAlpha (glowAlpha));
    // The wide translucent stroke goes down first as a glow, with the narrower line over it.
    g.strokePath (path, juce::PathStrokeType (expanded ? 6.0f : 4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (amber.withAlpha (lineAlpha));
    g.strokePath (path, juce::PathStrokeType (expanded ? 2.4f : 1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void EqAnalyzer::drawFilterGuides (juce::Graphics& g) const
{
    const auto plot = plotBounds();

    for (size_t i = 0; i < 2; ++i)
    {
        if (filterHz[i] <= 0.0f)
            continue;

        // A cutoff above the displayed range is held at the right edge, so its guide stays
        // visible.
        const auto x = xForFrequency (std::min (maxFrequencyHz, filterHz[i]));
        const auto guide = spectrumColour.withAlpha (globalBypass ? 0.4f : 1.0f);

        const float dashes[] = { 3.0f, 4.0f };
        g.setColour (guide.withMultipliedAlpha (0.4f));
        g.drawDashedLine ({ x, plot.getY(), x, plot.getBottom() }, dashes, 2, 1.0f);

        juce::Path triangle;
        // The tip points down, one pixel above the plot's lower edge, towards the filter tabs.
        triangle.addTriangle (x, plot.getBottom() - 1.0f, x - 4.0f, plot.getBottom() - 7.0f, x + 4.0f, plot.getBottom() - 7.0f);
        g.setColour (guide);
        g.fillPath (triangle);
    }
}

void EqAnalyzer::drawBandHandles (juce::Graphics& g) const
{
    const auto centres = handleCentres();
    g.setFont (fonts.get (11.5f, true));

    for (int b = 0; b < 4; ++b)
    {
        const auto centre = centres[(size_t) b];
        const bool active = b == dragBand || b == hoverBand;
        // EQ bypass takes priority over hover and drag, so a bypassed handle keeps its grey
        // outline even when active.
        const auto colour = eqParameters.bypass ? labelColour.withAlpha (0.45f)
                                                : amber.withAlpha (active ? 1.0f : 0.85f);

        const auto anchor = bandAnchor (b);

        // A handle can sit away from its band's anchor point. The leader line and dot appear only
        // beyond 3 pixels, where the link is no longer obvious.
        if (centre.getDistanceFrom (anchor) > 3.0f)
        {
            g.setColour (colour.withMultipliedAlpha (0.5f));
            g.drawLine ({ anchor, centre }, 1.0f);
            g.fillEllipse (anchor.x - 2.0f, anchor.y - 2.0f, 4.0f, 4.0f);
        }

        const juce::Rectangle<float> box { centre.x - 17.0f, centre.y - 11.0f, 34.0f, 22.0f };

        if (active)
        {
            g.setColour (amber.withAlpha (0.14f));
            // The halo extends 4 pixels past the 34 by 22 box on each side, giving 42 by 30. It
            // must come before the box fill, which covers its middle.
            g.fillRoundedRectangle (box.getX() - 4.0f, box.getY() - 4.0f, 42.0f, 30.0f, 7.0f);
        }

        g.setColour (handleFill);
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (colour);
        // The selected band gets the thicker outline but no halo, so it can be told apart from a
        // hovered one.
        g.drawRoundedRectangle (box, 4.0f, (active || b == selectedBand) ? 1.6f : 1.0f);
        g.drawText (bandNames[(size_t) b], box, juce::Justification::centred, true);
    }
}

void EqAnalyzer::drawFilterHandles (juce::Graphics& g) const
{
    const auto plot = plotBounds();
    // The tabs are placed from the component's bottom edge: 40 pixels tall, with 58 left below
    // them. Hit testing has to use the same rectangle for clicks to match what is drawn.
    const auto top = (float) getHeight() - 98.0f;
    g.setFont (fonts.get (13.0f, true));

    for (int i = 0; i < 2; ++i)
    {
        const auto hz = filterHz[(size_t) i];
        const bool active = i == dragFilter || i == hoverFilter;
        // Global bypass overrides the rest. Otherwise a filter that is off is faded until it is
        // hovered or dragged, which brings it to full strength.
        const auto alpha = globalBypass ? 0.4f : ((hz > 0.0f || active) ? 1.0f : 0.65f);
        const auto colour = spectrumColour.withAlpha (alpha);

        const auto cx = filterTabCentre (i);
        const juce::Rectangle<float> r { cx - 62.0f, top, 124.0f, 40.0f };
        // Uses the reference frequency, not filterHz, because a filter that is off has no positive
        // cutoff to place on the axis.
        const auto markerX = xForFrequency (std::min (maxFrequencyHz, filterReferenceHz (i)));

        g.setColour (colour);
        // Joins the filter's place on the frequency axis to its tab, whose centre may be at a
        // different x. It starts 23 pixels below the plot, clear of the frequency labels, which
        // end at 19.
        g.drawLine (markerX, plot.getBottom() + 23.0f, cx, top - 2.0f, 1.0f);

        if (active)
        {
            g.setColour (colour.withMultipliedAlpha (0.13f));
            g.fillRoundedRectangle (r.getX() - 3.0f, top - 2.0f, 130.0f, 44.0f, 6.0f);
        }

        g.setColour (handleFill);
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (colour);
        g.drawRoundedRectangle (r, 4.0f, active ? 1.6f : 1.0f);

        const auto ym = top + 20.0f;
        // Two separate open strokes, pointing left and right at the tab's ends, hint at the
        // horizontal drag.
        juce::Path chevrons;
        chevrons.startNewSubPath (cx - 52.0f, ym - 3.0f);
        chevrons.lineTo (cx - 55.0f, ym);
        chevrons.lineTo (cx - 52.0f, ym + 3.0f);
        chevrons.startNewSubPath (cx + 52.0f, ym - 3.0f);
        chevrons.lineTo (cx + 55.0f, ym);
        chevrons.lineTo (cx + 52.0f, ym + 3.0f);
        g.strokePath (chevrons, juce::PathStrokeType (1.2f));

        // The text box leaves 15 pixels at each end of the 124-pixel tab, which keeps it clear of
        // the chevrons, whose inner ends are 10 pixels in.
        g.drawText (juce::String (filterNames[(size_t) i]) + "  " + (hz > 0.0f ? formatHz (hz) : juce::String ("OFF")),
                    juce::Rectangle<float> (r.getX() + 15.0f, top, 94.0f, 40.0f), juce::Justification::centred, true);
    }
}

} // namespace slvx4820::ui
