#include "ui/style/PngDecoding.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace slvx4820::ui::png
{

namespace
{

constexpr uint8_t signature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
constexpr size_t chunkOverhead = 12; // length, type and checksum around the payload
constexpr uint32_t maxSide = 65535;
constexpr uint64_t maxPixels = uint64_t { 1 } << 26;

uint32_t bigEndian32 (const uint8_t* bytes) noexcept
{
    return (static_cast<uint32_t> (bytes[0]) << 24) | (static_cast<uint32_t> (bytes[1]) << 16)
         | (static_cast<uint32_t> (bytes[2]) << 8) | static_cast<uint32_t> (bytes[3]);
}

struct Chunk
{
    const uint8_t* type = nullptr;
    const uint8_t* payload = nullptr;
    size_t length = 0;

    bool is (const char* name) const noexcept { return std::memcmp (type, name, 4) == 0; }
};

/** The chunks of a PNG in order. Ends at the end of the data, or at a chunk that does not fit in
    it; data without the PNG signature has no chunks. Checksums are not checked: inflating checks
    the image data's own. */
class ChunkWalker
{
public:
    ChunkWalker (const void* data, size_t numBytes) noexcept
        : bytes (static_cast<const uint8_t*> (data)),
          size (data != nullptr ? numBytes : 0)
    {
        position = (size >= sizeof (signature) && std::memcmp (bytes, signature, sizeof (signature)) == 0) ? sizeof (signature) : size;
    }

    bool next (Chunk& chunk) noexcept
    {
        if (size - position < chunkOverhead)
            return false;

        const auto length = bigEndian32 (bytes + position);

        if (length > size - position - chunkOverhead)
            return false;

        chunk = { bytes + position + 4, bytes + position + 8, length };
        position += chunkOverhead + length;
        return true;
    }

private:
    const uint8_t* bytes;
    size_t size;
    size_t position = 0;
};

/** The payloads of the image data chunks (IDAT, which follow one another) as one stream: the
    zlib stream of the filtered rows. */
class ImageDataStream final : public juce::InputStream
{
public:
    ImageDataStream (const void* data, size_t numBytes) : chunks (data, numBytes)
    {
        while (chunks.next (current))
            if (current.is ("IDAT"))
                return;

        current = {};
    }

    juce::int64 getTotalLength() override { return -1; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }
    bool isExhausted() override { return current.payload == nullptr; }

    int read (void* destination, int maxBytesToRead) override
    {
        auto* out = static_cast<uint8_t*> (destination);
        const auto wanted = static_cast<size_t> (std::max (0, maxBytesToRead));
        size_t copied = 0;

        while (copied < wanted && current.payload != nullptr)
        {
            if (offsetInChunk == current.length)
            {
                if (! chunks.next (current) || ! current.is ("IDAT"))
                    current = {};

                offsetInChunk = 0;
                continue;
            }

            const auto count = std::min (wanted - copied, current.length - offsetInChunk);
            std::memcpy (out + copied, current.payload + offsetInChunk, count);
            offsetInChunk += count;
            copied += count;
        }

        position += static_cast<juce::int64> (copied);
        return static_cast<int> (copied);
    }

private:
    ChunkWalker chunks;
    Chunk current;
    size_t offsetInChunk = 0;
    juce::int64 position = 0;
};

uint8_t paethPredictor (int left, int above, int aboveLeft) noexcept
{
    const auto estimate = left + above - aboveLeft;
    const auto toLeft = std::abs (estimate - left);
    const auto toAbove = std::abs (estimate - above);
    const auto toAboveLeft = std::abs (estimate - aboveLeft);

    if (toLeft <= toAbove && toLeft <= toAboveLeft)
        return static_cast<uint8_t> (left);

    return static_cast<uint8_t> (toAbove <= toAboveLeft ? above : aboveLeft);
}

/** Undoes a row's filter in place; `above` is the previous row, unfiltered (zeros above the
    first). The bytes of the first pixel have nothing to their left, which counts as zeros. False
    for a filter type PNG does not define. */
bool unfilter (uint8_t filterType, uint8_t* row, const uint8_t* above, size_t length, size_t bytesPerPixel) noexcept
{
    const auto firstPixel = std::min (bytesPerPixel, length);

    switch (filterType)
    {
        case 0:
            return true;

        case 1:
            for (size_t i = bytesPerPixel; i < length; ++i)
                row[i] = static_cast<uint8_t> (row[i] + row[i - bytesPerPixel]);
            return true;

        case 2:
            for (size_t i = 0; i < length; ++i)
                row[i] = static_cast<uint8_t> (row[i] + above[i]);
            return true;

        case 3:
            for (size_t i = 0; i < firstPixel; ++i)
                row[i] = static_cast<uint8_t> (row[i] + above[i] / 2);
            for (size_t i = bytesPerPixel; i < length; ++i)
                row[i] = static_cast<uint8_t> (row[i] + (row[i - bytesPerPixel] + above[i]) / 2);
            return true;

        case 4:
            for (size_t i = 0; i < firstPixel; ++i)
                row[i] = static_cast<uint8_t> (row[i] + above[i]); // the predictor of (0, above, 0)
            for (size_t i = bytesPerPixel; i < length; ++i)
                row[i] = static_cast<uint8_t> (row[i] + paethPredictor (row[i - bytesPerPixel], above[i], above[i - bytesPerPixel]));
            return true;

        default:
            return false;
    }
}

/** One row of RGBA or RGB bytes into the image's pixels, converted as JUCE's own loader does. */
template <bool hasAlpha>
void storeRow (const uint8_t* source, uint8_t* destination, int width, int pixelStride) noexcept
{
    for (int x = 0; x < width; ++x)
    {
        if constexpr (hasAlpha)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (destination);
            pixel->setARGB (source[3], source[0], source[1], source[2]);
            pixel->premultiply();
            source += 4;
        }
        else
        {
            reinterpret_cast<juce::PixelRGB*> (destination)->setARGB (0, source[0], source[1], source[2]);
            source += 3;
        }

        destination += pixelStride;
    }
}

} // namespace

std::optional<Header> readHeader (const void* data, size_t numBytes)
{
    ChunkWalker chunks (data, numBytes);
    Chunk chunk;

    if (! chunks.next (chunk) || ! chunk.is ("IHDR") || chunk.length != 13)
        return {};

    const auto* fields = chunk.payload;
    const auto width = bigEndian32 (fields);
    const auto height = bigEndian32 (fields + 4);
    const auto bitDepth = fields[8], colourType = fields[9], compression = fields[10], filterMethod = fields[11], interlace = fields[12];

    if (width == 0 || height == 0 || width > maxSide || height > maxSide
        || static_cast<uint64_t> (width) * height > maxPixels)
        return {};

    constexpr uint8_t rgb = 2, rgba = 6;

    if (bitDepth != 8 || (colourType != rgb && colourType != rgba) || compression != 0 || filterMethod != 0 || interlace != 0)
        return {};

    // Up to the image data: a transparency chunk would give an RGB picture alpha.
    while (chunks.next (chunk))
    {
        if (chunk.is ("tRNS") || chunk.is ("IEND"))
            return {};

        if (chunk.is ("IDAT"))
            return Header { static_cast<int> (width), static_cast<int> (height), colourType == rgba };
    }

    return {};
}

bool decodeInto (const void* data, size_t numBytes, juce::Image& destination)
{
    const auto header = readHeader (data, numBytes);

    if (! header.has_value() || ! destination.isValid() || destination.getWidth() != header->width
        || destination.getHeight() != header->height
        || destination.getFormat() != (header->hasAlpha ? juce::Image::ARGB : juce::Image::RGB))
        return false;

    const size_t bytesPerPixel = header->hasAlpha ? 4 : 3;
    const auto rowBytes = static_cast<size_t> (header->width) * bytesPerPixel;

    ImageDataStream imageData (data, numBytes);
    juce::GZIPDecompressorInputStream inflated (imageData);

    // Each row comes as a filter-type byte and the filtered bytes; the filters refer to the row
    // above, unfiltered, which is zeros above the first.
    std::vector<uint8_t> scratch (2 * (rowBytes + 1), 0);
    auto* above = scratch.data() + 1;
    auto* row = scratch.data() + rowBytes + 2;

    const juce::Image::BitmapData pixels (destination, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < header->height; ++y)
    {
        if (inflated.read (row - 1, static_cast<int> (rowBytes + 1)) != static_cast<int> (rowBytes + 1))
            return false;

        if (! unfilter (row[-1], row, above, rowBytes, bytesPerPixel))
            return false;

        if (header->hasAlpha)
            storeRow<true> (row, pixels.getLinePointer (y), header->width, pixels.pixelStride);
        else
            storeRow<false> (row, pixels.getLinePointer (y), header->width, pixels.pixelStride);

        std::swap (above, row);
    }

    return true;
}

} // namespace slvx4820::ui::png
