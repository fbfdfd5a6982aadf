#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <optional>

namespace slvx4820::ui::png
{

/** What decodeInto needs to know before it starts: the size of the image to make and whether it
    is ARGB (the PNG has an alpha channel or a transparency chunk) or RGB. */
struct Header
{
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
};

/** True when the data starts with the PNG signature, damaged or not after it. */
bool hasPngSignature (const void* data, size_t numBytes) noexcept;

/** The header of a PNG that libpng reads: any bit depth and colour type, palettes, transparency
    chunks and interlacing, at most 65535 pixels wide or high and 2^26 pixels in all. Nothing for
    data that is not a PNG, a damaged or truncated header, or a larger picture. Throws
    std::bad_alloc when libpng cannot get memory. */
std::optional<Header> readHeader (const void* data, size_t numBytes);

/** Decodes such a PNG with libpng into `destination`, an image of the header's size that is ARGB
    when the header has alpha and RGB otherwise, giving exactly the pixels
    juce::ImageFileFormat::loadFrom gives (8 bits per channel, alpha premultiplied).

    Unlike JUCE's loader it has libpng write the rows straight into the image, needing a few rows
    of scratch rather than a second copy of the whole picture, and it allocates nothing large, so
    that it can run on helper threads without leaving their heaps holding memory. Returns false
    when the data is damaged or the image does not fit; the image is then partly written. Throws
    std::bad_alloc when libpng cannot get memory. */
bool decodeInto (const void* data, size_t numBytes, juce::Image& destination);

} // namespace slvx4820::ui::png
