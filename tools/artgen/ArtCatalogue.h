#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace slvx4820::artgen
{
/** One image the editor embeds: its file name, pixel size, whether it carries alpha and how
    many frames are stacked in it (1 for single pictures). */
struct ImageEntry
{
    juce::String fileName;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    int frames = 1;
};

/** Every image the editor expects, sorted by file name. */
const std::vector<ImageEntry>& imageCatalogue();

/** The catalogue entry of a file name, or null. */
const ImageEntry* findImageEntry (const juce::String& fileName);

} // namespace slvx4820::artgen
