/*
 * Paints the fixed-size panel background: a header strip drawn in code and, below it, an embedded
 * image that is decoded once at construction.
 */
#include "ui/Canvas.h"

#include "plugin/PluginProcessor.h"

#include <SLVX4820UiAssets.h>

namespace slvx4820::ui::detail
{

namespace
{
    juce::Image loadEmbeddedImage (const char* name)
    {
        // An unknown resource name gives a null image instead of an error.
        int size = 0;
        const auto* data = SLVX4820UiAssets::getNamedResource (name, size);
        return data != nullptr ? juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size)) : juce::Image();
    }
} // namespace

Canvas::Canvas (SLVX4820AudioProcessor& owner, std::function<void (int)> applyScale)
    : processor (owner),
      applyScalePercent (std::move (applyScale)),
      panelImage (loadEmbeddedImage ("panel_3d_png"))
{
    // Opaque means JUCE paints nothing behind the canvas, so paint() has to cover the whole area.
    setOpaque (true);
    setSize (1584, 840);
}

Canvas::~Canvas() = default;

void Canvas::updateSizeBoxForScale (int)
{
    // The header with its window-size box is built on this canvas later.
}

void Canvas::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1c1a), 0.0f, 0.0f, juce::Colour (0xff30261e), 0.0f, 52.0f, false));
    g.fillRect (0, 0, 1584, 52);
    g.setColour (juce::Colour (0xff826140).withAlpha (0.7f));
    g.fillRect (0, 51, 1584, 1);

    juce::Graphics::ScopedSaveState state (g);
    // The clip is set before the transform. Scaling by 1.055 about (792, 446), the centre of the
    // area below the header, pushes the image about 22 units past its top edge, which would
    // otherwise cover the header.
    g.reduceClipRegion (0, 52, 1584, 788);
    g.addTransform (juce::AffineTransform::scale (1.055f, 1.055f, 792.0f, 446.0f));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (panelImage, 0, 52, 1584, 788, 4, 40, 1584, 788);
}

} // namespace slvx4820::ui::detail
