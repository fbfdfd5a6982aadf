#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace slvx4820::ui::detail
{

/** Static art that is costly to draw (a large bitmap resampled through a transform), drawn once
    per physical pixel scale into an image of device pixels and afterwards copied unscaled.

    The image holds exactly the pixels the art would have put on the screen, so copying it looks
    the same as drawing the art again; a change of scale draws it anew. */
class PrerenderedLayer
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    /** format: RGB for art that covers its whole area, ARGB for art with transparent parts.
        ground: what an RGB image starts as, showing where the art leaves gaps. */
    explicit PrerenderedLayer (juce::Image::PixelFormat format, juce::Colour ground = juce::Colours::transparentBlack);

    /** Draws the layer of the given size (in the component's units) at the component's origin;
        paintArt draws the art in component units when the image has to be made. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area, const Painter& paintArt);

    /** Drops the image, e.g. when the art changes. */
    void invalidate() noexcept;

private:
    juce::Image::PixelFormat format;
    juce::Colour ground;
    juce::Image image;
    juce::Rectangle<int> imageArea;
    float imageScale = 0.0f;
};

} // namespace slvx4820::ui::detail
