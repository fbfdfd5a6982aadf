#pragma once

#include "KnobScales.h"

namespace slvx4820::artgen
{
/** Number of frames in every knob filmstrip: frame 0 at the minimum, the last at the maximum. */
constexpr int knobFrames = 73;

/** Draws one knob at a travel proportion into g, with the body centred at centre and sized for
    `scale` pixels per panel unit. Used for the filmstrips and for the previews. */
void drawKnob (juce::Graphics& g, KnobKind kind, juce::Point<float> centre, float scale, float position);

/** The complete filmstrip of a knob: 73 frames of twice its panel size, stacked top to bottom,
    transparent outside the body and its shadow. */
juce::Image renderKnobFilmstrip (const KnobScale& knob);

} // namespace slvx4820::artgen
