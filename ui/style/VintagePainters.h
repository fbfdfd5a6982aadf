#pragma once

#include <juce_graphics/juce_graphics.h>

namespace slvx4820::ui
{

/** A light well sunk into the panel: emboss line below, gradient body, top shadow, dark
    outline. The stencil toggles and segment switches sit in it. */
void drawRecessedWell (juce::Graphics& g, juce::Rectangle<float> r);

/** A dark chip standing out of the panel: two drop shadows, gradient body, highlight, rim. */
void drawRaisedChip (juce::Graphics& g, juce::Rectangle<float> r);

namespace detail
{
    /** A round indicator lamp in `r`: bezel and body, lit in `colour` with a halo, or dark
        (the colour is then not used). Sizes scale with the lamp's width. */
    void drawLamp (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, bool lit);
} // namespace detail

} // namespace slvx4820::ui
