#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <optional>

namespace slvx4820::ui::png
{

/** What decodeInto needs to know before it starts: the size of the image to make and whether it
    is ARGB (the PNG has alpha) or RGB. */
struct Header
{
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
};

/** The header of a PNG of the kind decodeInto handles, which is the kind of every editor picture:
    8 bits per channel, RGB or RGBA, not interlaced, no transparency chunk, at most 65535 pixels
    wide or high and 2^26 pixels in all. Nothing for any other data, including damaged or
    truncated PNGs and other kinds of PNG (juce::ImageFileFormat decodes those). */
std::optional<Header> readHeader (const void* data, size_t numBytes);

/** Decodes such a PNG into `destination`, an image of the header's size that is ARGB when the
    header has alpha and RGB otherwise, giving exactly the pixels juce::ImageFileFormat::loadFrom
    gives (alpha premultiplied).

    Unlike JUCE's loader it writes the rows straight into the image, needing two rows of scratch
    rather than a second copy of the whole picture, and it allocates nothing large, so that it can
    run on helper threads without leaving their heaps holding memory. Returns false when the data
    is damaged or the image does not fit; the image is then partly written. Linear in the data. */
bool decodeInto (const void* data, size_t numBytes, juce::Image& destination);

} // namespace slvx4820::ui::png
