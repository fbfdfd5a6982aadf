#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace slvx4820::artgen
{
/** Knob families; each has its own filmstrip frame size and body proportions. */
enum class KnobKind
{
    small,      // 50 x 50 panel units, 100 px frames
    eqAmount,   // 66 x 66, 132 px frames
    large,      // 90 x 90, 180 px frames
    inputTrim,  // 112 x 112, 224 px frames
    outputTrim, // 84 x 84, 168 px frames
    drive       // 105 x 87, 210 x 174 px frames
};

/** Body and scale radii of a knob family, in panel units. */
struct KnobGeometry
{
    float bodyRadius;
    float tickInner;
    float tickOuter;
};

/** Where a knob's caption sits relative to its scale. */
enum class CaptionPlace
{
    above,
    below,
    left,
    right
};

/** Everything the art needs to know about one knob: its filmstrip, where it sits, how its
    scale reads and where it rests by default. Positions are proportions of the knob travel
    (0 = minimum, 1 = maximum), computed from the parameter's own range mapping. */
struct KnobScale
{
    juce::String layoutId;
    juce::String image;              // file name without extension
    KnobKind kind = KnobKind::small;
    juce::Rectangle<float> bounds;   // in panel bitmap pixels
    juce::String caption;
    CaptionPlace captionPlace = CaptionPlace::above;
    std::vector<float> ticks;        // minor and major tick positions
    std::vector<float> majorTicks;   // positions drawn longer
    juce::String minLegend, maxLegend, midLegend;
    bool legendsBeside = false;      // end legends level with the end ticks instead of below them
    float defaultPosition = 0.0f;
};

/** Sweep of every knob: 300 degrees, minimum at the lower left. Angles in radians, clockwise
    from twelve o'clock, as juce::Path and juce::Line use them. */
constexpr float sweepStart = -juce::MathConstants<float>::pi * 150.0f / 180.0f;
constexpr float sweepEnd = juce::MathConstants<float>::pi * 150.0f / 180.0f;

/** Angle of a travel proportion 0..1. */
float angleForPosition (float position);

/** Frame size of a knob family in filmstrip pixels (twice its panel size). */
juce::Point<int> frameSize (KnobKind kind);

/** Body and scale radii of a knob family in panel units. */
KnobGeometry geometryFor (KnobKind kind);

/** Centre of a knob's body within its bounds (the drive knob's body sits a little high so
    that its drive lamps fit below the legends). */
juce::Point<float> bodyCentre (const KnobScale& knob);

/** The 32 panel knobs, in the layout's id order. */
const std::vector<KnobScale>& panelKnobs();

/** The knob of a layout id, or null. */
const KnobScale* findPanelKnob (const juce::String& layoutId);

/** Filmstrip frame for a travel proportion, through the editor's 120-position frame map. */
int frameForPosition (float position);

} // namespace slvx4820::artgen
