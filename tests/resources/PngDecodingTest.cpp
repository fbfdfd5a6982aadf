// The editor's own PNG decoder (ui/style/PngDecoding) against JUCE's loader, which it stands in
// for: the same pixels for every embedded picture and for PNGs made here that use every row
// filter, and a plain "no" for anything damaged or of another kind.
#include "ui/style/PngDecoding.h"

#include <SLVX4820UiAssets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

namespace png = slvx4820::ui::png;
using Bytes = std::vector<uint8_t>;

/** Every byte of two images' pixels equal, and their formats and sizes. */
::testing::AssertionResult samePixels (const juce::Image& actual, const juce::Image& expected)
{
    if (actual.getFormat() != expected.getFormat() || actual.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "format or size differs";

    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    const auto rowBytes = static_cast<size_t> (actual.getWidth() * a.pixelStride);

    for (int y = 0; y < actual.getHeight(); ++y)
        if (std::memcmp (a.getLinePointer (y), e.getLinePointer (y), rowBytes) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";

    return ::testing::AssertionSuccess();
}

/** Decodes with the editor's decoder into an image made from the header; null when either says no. */
juce::Image decodeOwn (const void* data, size_t numBytes)
{
    const auto header = png::readHeader (data, numBytes);

    if (! header.has_value())
        return {};

    juce::Image image (header->hasAlpha ? juce::Image::ARGB : juce::Image::RGB, header->width, header->height, false);
    return png::decodeInto (data, numBytes, image) ? image : juce::Image();
}

juce::Image decodeOwn (const Bytes& bytes) { return decodeOwn (bytes.data(), bytes.size()); }
juce::Image decodeWithJuce (const Bytes& bytes) { return juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size()); }

//==============================================================================
TEST (PngDecoding, EveryEmbeddedPictureDecodesToJucesPixels)
{
    for (int i = 0; i < SLVX4820UiAssets::namedResourceListSize; ++i)
    {
        const auto* name = SLVX4820UiAssets::namedResourceList[i];
        SCOPED_TRACE (name);
        int size = 0;
        const auto* data = SLVX4820UiAssets::getNamedResource (name, size);
        ASSERT_NE (data, nullptr);

        ASSERT_TRUE (png::readHeader (data, static_cast<size_t> (size)).has_value()) << "every picture is of the kind decoded here";
        const auto reference = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
        ASSERT_TRUE (reference.isValid());
        EXPECT_TRUE (samePixels (decodeOwn (data, static_cast<size_t> (size)), reference));
    }
}

//==============================================================================
// PNGs made here, so that every row filter, both colour types, alpha from 0 to 255 and image
// data split over several chunks all occur.

uint32_t crc32Of (const uint8_t* bytes, size_t count, uint32_t crc)
{
    crc = ~crc;

    for (size_t i = 0; i < count; ++i)
    {
        crc ^= bytes[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }

    return ~crc;
}

void appendBigEndian (Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (static_cast<uint8_t> (value >> shift));
}

void appendChunk (Bytes& out, const char* type, const Bytes& payload)
{
    appendBigEndian (out, static_cast<uint32_t> (payload.size()));
    const auto typeStart = out.size();
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), payload.begin(), payload.end());
    appendBigEndian (out, crc32Of (out.data() + typeStart, out.size() - typeStart, 0));
}

Bytes zlibCompressed (const Bytes& raw)
{
    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream zlib (compressed);
        zlib.write (raw.data(), raw.size());
    }

    const auto* begin = static_cast<const uint8_t*> (compressed.getData());
    return { begin, begin + compressed.getDataSize() };
}

uint8_t predictor (int filter, int left, int above, int aboveLeft)
{
    switch (filter)
    {
        case 1: return static_cast<uint8_t> (left);
        case 2: return static_cast<uint8_t> (above);
        case 3: return static_cast<uint8_t> ((left + above) / 2);
        case 4:
        {
            const auto p = left + above - aboveLeft;
            const auto pa = std::abs (p - left), pb = std::abs (p - above), pc = std::abs (p - aboveLeft);
            return static_cast<uint8_t> (pa <= pb && pa <= pc ? left : (pb <= pc ? above : aboveLeft));
        }
        default: return 0;
    }
}

struct TestPng
{
    int width = 7;
    int height = 15;
    bool alpha = true;
    Bytes fields; // the IHDR payload; made from the above when empty
    std::vector<std::pair<std::string, Bytes>> chunksBeforeData;
    size_t dataPieceSize = 37; // the zlib stream split into IDAT chunks of this size (and one empty)
    int badFilterRow = -1; // a row whose filter type is 5, which PNG does not define

    /** The pixels as the file holds them, RGBA or RGB, row by row. */
    Bytes pixels() const
    {
        juce::Random random (width * 131 + height);
        Bytes values (static_cast<size_t> (width * height * (alpha ? 4 : 3)));

        for (auto& value : values)
            value = static_cast<uint8_t> (random.nextInt (256));

        if (alpha) // fully transparent and fully opaque pixels besides the partial ones
            for (size_t i = 3; i < values.size(); i += 4)
                values[i] = i % 5 == 0 ? 0 : (i % 7 == 0 ? 255 : values[i]);

        return values;
    }

    Bytes encode() const
    {
        const auto bytesPerPixel = alpha ? 4 : 3;
        const auto rowBytes = static_cast<size_t> (width * bytesPerPixel);
        const auto raw = pixels();
        Bytes filtered;

        for (int y = 0; y < height; ++y)
        {
            const auto filter = y % 5; // None, Sub, Up, Average, Paeth, again and again
            filtered.push_back (static_cast<uint8_t> (y == badFilterRow ? 5 : filter));
            const auto* row = raw.data() + static_cast<size_t> (y) * rowBytes;
            const auto* above = y > 0 ? row - rowBytes : nullptr;

            for (size_t i = 0; i < rowBytes; ++i)
            {
                const auto left = i >= static_cast<size_t> (bytesPerPixel) ? row[i - static_cast<size_t> (bytesPerPixel)] : 0;
                const auto up = above != nullptr ? above[i] : 0;
                const auto upLeft = above != nullptr && i >= static_cast<size_t> (bytesPerPixel) ? above[i - static_cast<size_t> (bytesPerPixel)] : 0;
                filtered.push_back (static_cast<uint8_t> (row[i] - predictor (filter, left, up, upLeft)));
            }
        }

        Bytes out { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        auto header = fields;

        if (header.empty())
        {
            appendBigEndian (header, static_cast<uint32_t> (width));
            appendBigEndian (header, static_cast<uint32_t> (height));
            header.insert (header.end(), { 8, static_cast<uint8_t> (alpha ? 6 : 2), 0, 0, 0 });
        }

        appendChunk (out, "IHDR", header);

        for (const auto& [type, payload] : chunksBeforeData)
            appendChunk (out, type.c_str(), payload);

        const auto stream = zlibCompressed (filtered);

        for (size_t start = 0; start < stream.size(); start += dataPieceSize)
        {
            appendChunk (out, "IDAT", Bytes (stream.begin() + static_cast<std::ptrdiff_t> (start),
                                             stream.begin() + static_cast<std::ptrdiff_t> (std::min (stream.size(), start + dataPieceSize))));

            if (start == 0)
                appendChunk (out, "IDAT", {});
        }

        appendChunk (out, "IEND", {});
        return out;
    }
};

TEST (PngDecoding, EveryRowFilterAndBothColourTypesGiveJucesPixels)
{
    for (const auto alpha : { true, false })
    {
        SCOPED_TRACE (alpha ? "RGBA" : "RGB");
        TestPng made;
        made.alpha = alpha;
        const auto bytes = made.encode();

        const auto reference = decodeWithJuce (bytes);
        ASSERT_TRUE (reference.isValid());
        EXPECT_TRUE (samePixels (decodeOwn (bytes), reference));

        if (! alpha) // and both hold the file's pixels
        {
            const auto raw = made.pixels();
            EXPECT_EQ (reference.getPixelAt (3, 9), juce::Colour (raw[(9 * 7 + 3) * 3], raw[(9 * 7 + 3) * 3 + 1], raw[(9 * 7 + 3) * 3 + 2]));
        }
    }
}

TEST (PngDecoding, OnePixelWideAndOneRowHigh)
{
    for (const auto [width, height] : { std::pair { 1, 9 }, std::pair { 9, 1 }, std::pair { 1, 1 } })
    {
        TestPng made;
        made.width = width;
        made.height = height;
        const auto bytes = made.encode();
        EXPECT_TRUE (samePixels (decodeOwn (bytes), decodeWithJuce (bytes))) << width << " x " << height;
    }
}

//==============================================================================
// What is not decoded here: other kinds of PNG (JUCE's loader takes those) and damaged data.

Bytes headerFields (uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, uint8_t interlace = 0)
{
    Bytes fields;
    appendBigEndian (fields, width);
    appendBigEndian (fields, height);
    fields.insert (fields.end(), { bitDepth, colourType, 0, 0, interlace });
    return fields;
}

struct RefusedHeaderCase
{
    const char* description;
    Bytes fields;
    std::vector<std::pair<std::string, Bytes>> chunksBeforeData;
};

TEST (PngDecoding, OtherKindsOfPngHaveNoHeaderHere)
{
    const RefusedHeaderCase cases[] = {
        { "16 bits per channel", headerFields (7, 15, 16, 6), {} },
        { "palette", headerFields (7, 15, 8, 3), {} },
        { "grey", headerFields (7, 15, 8, 0), {} },
        { "grey with alpha", headerFields (7, 15, 8, 4), {} },
        { "interlaced", headerFields (7, 15, 8, 6, 1), {} },
        { "no width", headerFields (0, 15, 8, 6), {} },
        { "no height", headerFields (7, 0, 8, 6), {} },
        { "wider than 65535", headerFields (65536, 1, 8, 6), {} },
        { "more than 2^26 pixels", headerFields (65535, 65535, 8, 6), {} },
        { "short header", Bytes (12, 1), {} },
        { "transparency chunk on RGB", headerFields (7, 15, 8, 2), { { "tRNS", Bytes (6, 0) } } },
        { "end before the image data", headerFields (7, 15, 8, 6), { { "IEND", {} } } },
    };

    for (const auto& c : cases)
    {
        TestPng made;
        made.fields = c.fields;
        made.chunksBeforeData = c.chunksBeforeData;
        const auto bytes = made.encode();
        EXPECT_FALSE (png::readHeader (bytes.data(), bytes.size()).has_value()) << c.description;
    }

    const Bytes notPng { 0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_FALSE (png::readHeader (notPng.data(), notPng.size()).has_value());
    EXPECT_FALSE (png::readHeader (nullptr, 100).has_value());
    EXPECT_FALSE (png::readHeader (notPng.data(), 0).has_value());

    // A first chunk other than the header.
    auto bytes = TestPng().encode();
    std::memcpy (bytes.data() + 12, "iHDR", 4);
    EXPECT_FALSE (png::readHeader (bytes.data(), bytes.size()).has_value());
}

TEST (PngDecoding, DamagedImageDataIsRefused)
{
    TestPng badFilter;
    badFilter.badFilterRow = 8;
    EXPECT_FALSE (decodeOwn (badFilter.encode()).isValid()) << "a row filter type PNG does not define";

    auto bytes = TestPng().encode();
    const auto idat = std::string (bytes.begin(), bytes.end()).find ("IDAT");
    ASSERT_NE (idat, std::string::npos);
    bytes[idat + 4] ^= 0x0f; // the zlib stream's first byte: no longer deflate
    EXPECT_FALSE (decodeOwn (bytes).isValid()) << "a damaged zlib stream";
}

TEST (PngDecoding, EveryTruncationIsRefusedOrGivesTheWholePicture)
{
    TestPng made;
    made.dataPieceSize = 11;
    const auto bytes = made.encode();
    const auto whole = decodeOwn (bytes);
    ASSERT_TRUE (whole.isValid());

    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // Cut before the end of the image data, nothing decodes; after it (in the last
        // checksum or the end chunk) the rows are all there.
        const auto cut = decodeOwn (bytes.data(), length);

        if (cut.isValid())
            EXPECT_TRUE (samePixels (cut, whole)) << "cut at " << length;
        else
            EXPECT_LT (length, bytes.size() - 12) << "cut at " << length << " lost only the end chunk";
    }
}

TEST (PngDecoding, AnImageOfAnotherSizeOrFormatIsNotWritten)
{
    const auto bytes = TestPng().encode(); // 7 x 15, RGBA

    for (auto image : { juce::Image(), juce::Image (juce::Image::ARGB, 8, 15, true), juce::Image (juce::Image::ARGB, 7, 14, true),
                        juce::Image (juce::Image::RGB, 7, 15, true) })
        EXPECT_FALSE (png::decodeInto (bytes.data(), bytes.size(), image));
}

} // namespace
