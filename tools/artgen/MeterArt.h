#pragma once

#include "ArtStyle.h"

namespace slvx4820::artgen
{
/** Frames of the gain-reduction needle: frame 0 at no reduction, the last at full deflection. */
constexpr int needleFrames = 120;

/** Size of the gain-reduction meter window in panel units (one needle frame). */
constexpr int meterWidth = 160;
constexpr int meterHeight = 116;

/** Needle position in frames (0..119) for a gain reduction in dB, following the meter's
    calibration: 0, 1, 3, 5, 10 and 20 dB sit at frames 0, 13, 37, 60.5, 94.5 and 119, joined
    by a smooth monotone curve. */
float needleFrameForDb (float db);

/** Needle angle in radians (clockwise from twelve o'clock) for a frame position. */
float needleAngleForFrame (float frame);

/** Pivot of the needle in window coordinates (below the window). */
juce::Point<float> needlePivot();

/** Draws the meter face (scale, legends) into the window rectangle of the panel. */
void drawMeterFace (juce::Graphics& g, const ArtFonts& fonts, juce::Rectangle<float> window);

/** Draws one needle frame into a window-sized area at the origin: needle, shadow and the
    pivot hood that hides its base. */
void drawNeedle (juce::Graphics& g, const ArtFonts& fonts, float frame);

/** The 120-frame needle filmstrip, transparent around the needle and hood. */
juce::Image renderNeedleFilmstrip (const ArtFonts& fonts);

} // namespace slvx4820::artgen
