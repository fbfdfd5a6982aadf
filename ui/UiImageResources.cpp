#include "ui/UiImageResources.h"

#include "ui/CanvasLayout.h"

#include <SLVX4820UiAssets.h>

namespace slvx4820::ui
{

UiImageResources::UiImageResources()
{
    // What every canvas draws at once; everything else is decoded while the first canvas is
    // being built.
    get ("panel_3d_png");
    get ("meter_gr_needle_png");

    for (const auto& item : layout3d::items)
        if (item.image != nullptr && *item.image != 0)
            get (item.image);
}

juce::Image UiImageResources::get (const char* name)
{
    if (name == nullptr)
        return {};

    const juce::String key (name);

    if (const auto found = images.find (key); found != images.end())
        return found->second;

    int size = 0;
    const auto* data = SLVX4820UiAssets::getNamedResource (name, size);

    if (data == nullptr)
        return {};

    // A failed decode is remembered as a null image, so it is not retried by every caller.
    auto image = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
    images.emplace (key, image);
    return image;
}

} // namespace slvx4820::ui
