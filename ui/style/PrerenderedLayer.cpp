#include "ui/style/PrerenderedLayer.h"

#include <cmath>

namespace slvx4820::ui::detail
{

PrerenderedLayer::PrerenderedLayer (juce::Image::PixelFormat formatToUse, juce::Colour groundToUse)
    : format (formatToUse),
      ground (groundToUse)
{
}

void PrerenderedLayer::invalidate() noexcept
{
    image = {};
    imageScale = 0.0f;
}

void PrerenderedLayer::draw (juce::Graphics& g, juce::Rectangle<int> area, const Painter& paintArt)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! (scale > 0.0f) || ! std::isfinite (scale) || area.isEmpty())
    {
        paintArt (g);
        return;
    }

    if (! image.isValid() || scale != imageScale || area != imageArea)
    {
        const auto width = static_cast<int> (std::ceil (static_cast<float> (area.getRight()) * scale));
        const auto height = static_cast<int> (std::ceil (static_cast<float> (area.getBottom()) * scale));

        // The image starts at the component's origin so that its pixels line up with the device
        // pixels the component's origin falls on.
        image = juce::Image (format, juce::jmax (1, width), juce::jmax (1, height), true, juce::SoftwareImageType());
        imageScale = scale;
        imageArea = area;

        juce::Graphics imageGraphics (image);

        if (format == juce::Image::RGB)
            imageGraphics.fillAll (ground);

        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        imageGraphics.reduceClipRegion (area);
        paintArt (imageGraphics);
    }

    // Back to device pixels: the copy is a plain blit, no resampling.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

} // namespace slvx4820::ui::detail
