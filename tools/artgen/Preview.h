#pragma once

#include "ArtStyle.h"

#include <map>

namespace slvx4820::artgen
{
/** The generated images by file name. */
using ImageSet = std::map<juce::String, juce::Image>;

/** The editor's 1584 x 840 view at 100 %: header strip, the panel region under the editor's
    1.055 zoom, and every knob, switch, toggle, lamp and meter window at its default state. */
juce::Image renderPanelPreview (const ArtFonts& fonts, const ImageSet& images);

/** A region of the panel preview (canvas units) magnified by `scale`, for close inspection. */
juce::Image renderPanelPreview (const ArtFonts& fonts, const ImageSet& images, juce::Rectangle<int> region, float scale);

/** The EQ workspace view (1584 x 788) with its knobs, switch and buttons at their defaults. */
juce::Image renderWorkspacePreview (const ArtFonts& fonts, const ImageSet& images);

/** Every toggle in its off, on and pressed states and every switch position, on the plate at
    three times their size, for checking that the states read apart. */
juce::Image renderControlSheet (const ImageSet& images);

} // namespace slvx4820::artgen
