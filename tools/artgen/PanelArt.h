#pragma once

#include "ArtStyle.h"
#include "KnobScales.h"

#include <vector>

namespace slvx4820::artgen
{
/** A control other than a knob that sits on the panel, with its rectangle in panel bitmap
    pixels (the editor places it 4 px left and 12 px lower on its canvas). */
struct PanelControl
{
    juce::String id;
    juce::Rectangle<float> bounds;
};

/** Toggles ("toggle:<art id>"), switches ("switch:<art id>"), meters, lamps and the compact
    analyzer, where the editor puts them. */
const std::vector<PanelControl>& panelControls();

/** The panel rectangle of a control id, or an empty rectangle. */
juce::Rectangle<float> panelControlBounds (const juce::String& id);

/** Draws the scale (ticks, legends, caption) of a knob whose body is centred at c, in the
    units of g. Returns the boxes of the texts it drew. */
std::vector<juce::Rectangle<float>> drawKnobScale (juce::Graphics& g, const ArtFonts& fonts, const KnobScale& knob,
                                                   juce::Point<float> c);

/** The 1600 x 850 panel: plate, sections, titles, knob scales, meter windows and lamps. Texts
    that would fall on a control are reported on stderr. */
juce::Image renderPanel (const ArtFonts& fonts);

} // namespace slvx4820::artgen
