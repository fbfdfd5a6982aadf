#pragma once

#include "ArtStyle.h"

namespace slvx4820::artgen
{
/** The three pictures of a push button. */
enum class ButtonState
{
    off,
    on,
    pressed
};

/** A panel toggle: its art id, its label and whether a lamp sits left of the label. */
struct ToggleStyle
{
    juce::String id;
    juce::String text;
    bool lamp = true;
    int width = 0;
    juce::String footer;     // small legend under the chip, may be empty
    float textHeight = 11.0f; // a lone symbol reads better a little larger
};

/** The eight panel toggles with their art ids, labels and widths. */
const std::vector<ToggleStyle>& panelToggles();

/** A segment switch of the panel: art id, labels, size and direction. */
struct SwitchStyle
{
    juce::String id;
    juce::StringArray labels;
    int width = 0;
    int height = 0;
    bool vertical = false;
    juce::String footer; // small legend under a horizontal switch, may be empty
};

/** The four panel segment switches. */
const std::vector<SwitchStyle>& panelSwitches();

/** Chip rectangle of a panel toggle or horizontal switch of the given width (where the
    editor draws its warning frame). */
juce::Rectangle<float> toggleChipBounds (int width);

/** Toggle art at its panel size: transparent outside the chip and its shadow. */
juce::Image renderToggle (const ArtFonts& fonts, const ToggleStyle& style, ButtonState state);

/** Segment-switch art at its panel size with segment `selected` lit. */
juce::Image renderSegmentSwitch (const ArtFonts& fonts, const SwitchStyle& style, int selected);

/** Draws a push-button face (chip, lamp, label) into the chip rectangle r, in panel units. */
void drawButtonFace (juce::Graphics& g, const ArtFonts& fonts, juce::Rectangle<float> r, const juce::String& text,
                     bool lamp, ButtonState state, float fontHeight);

/** Draws a segment switch into its well rectangle, in panel units; used by the panel switches
    and the workspace's character switch. */
void drawSegments (juce::Graphics& g, const ArtFonts& fonts, juce::Rectangle<float> well,
                   const juce::StringArray& labels, bool vertical, int selected, float fontHeight, bool lamps);

} // namespace slvx4820::artgen
