// The editor's PNG decoding through libpng (ui/style/PngDecoding) against JUCE's loader, which it
// stands in for: the same pixels for every embedded picture and for PNGs made here of every kind
// (bit depths, colour types, palettes, transparency chunks, interlacing, every row filter), and
// a plain "no" for anything damaged.
#include "ui/style/PngDecoding.h"

#include <SLVX4820UiAssets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

namespace png = slvx4820::ui::png;
using Bytes = std::vector<uint8_t>;

/** Every byte of two images' pixels equal, and their formats and sizes. */
::testing::AssertionResult samePixels (const juce::Image& actual, const juce::Image& expected)
{
    // Comes first because the row comparison relies on equal widths and pixel layouts. A null
    // image from a refused decode fails here against a valid one and is not read.
    if (actual.getFormat() != expected.getFormat() || actual.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "format or size differs";

    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    // Covers the pixels alone: a line may be padded beyond them, and the padding is not part of
    // the picture. 13 RGB pixels compare 39 bytes.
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

    // The pixels are left uncleared, so a row that decodeInto skipped would not reliably look like
    // black or transparent. The format follows the header, because decodeInto refuses an image
    // whose format or size does not fit the file.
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

        // JUCE's result is the reference, so no expected pixels are stored for the embedded
        // pictures.
        const auto reference = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
        ASSERT_TRUE (reference.isValid());
        EXPECT_TRUE (samePixels (decodeOwn (data, static_cast<size_t> (size)), reference));
    }
}

//==============================================================================
// PNGs made here, so that every kind of PNG, every row filter, alpha from 0 to full and image data
// split over several chunks all occur.

uint32_t crc32Of (const uint8_t* bytes, size_t count, uint32_t crc)
{
    // Inverting on the way in and again on the way out lets a checksum be continued: pass 0 to
    // start, or an earlier result to go on from it. The four letters "IEND" with 0 give
    // 0xae426082, the checksum that ends a PNG.
    crc = ~crc;

    for (size_t i = 0; i < count; ++i)
    {
        crc ^= bytes[i];

        // 0 - (crc & 1) is all ones when the lowest bit is set and 0 otherwise, so the polynomial
        // is applied or left out without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }

    return ~crc;
}

void appendBigEndian (Bytes& out, uint32_t value, int numBytes = 4)
{
    // Highest byte first: 7 in four bytes is 0, 0, 0, 7, and 0x1234 in two is 0x12, 0x34. Bits
    // above the requested bytes are dropped.
    for (int shift = 8 * (numBytes - 1); shift >= 0; shift -= 8)
        out.push_back (static_cast<uint8_t> (value >> shift));
}

// Writes length, type, payload and checksum. The type must have at least four characters; an empty
// payload is fine and makes a chunk of 12 bytes.
void appendChunk (Bytes& out, const char* type, const Bytes& payload)
{
    appendBigEndian (out, static_cast<uint32_t> (payload.size()));
    // An index and not a pointer, because the insertions below may move the buffer. The checksum
    // starts here: it covers the type and the payload but not the length.
    const auto typeStart = out.size();
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), payload.begin(), payload.end());
    appendBigEndian (out, crc32Of (out.data() + typeStart, out.size() - typeStart, 0));
}

Bytes zlibCompressed (const Bytes& raw)
{
    juce::MemoryOutputStream compressed;

    {
        // The inner scope matters: the compressor writes the end of its stream when it is
        // destroyed, so reading the output before that would give an incomplete stream. Its
        // default settings produce the zlib format, which is what PNG's image data uses.
        juce::GZIPCompressorOutputStream zlib (compressed);
        zlib.write (raw.data(), raw.size());
    }

    const auto* begin = static_cast<const uint8_t*> (compressed.getData());
    return { begin, begin + compressed.getDataSize() };
}

// What a row filter subtracts from a byte. The neighbours come in as int so that sums do not wrap:
// for Average, 200 and 100 give 300 / 2 = 150. Filter 0 predicts 0 and so leaves the byte as it
// is.
uint8_t predictor (int filter, int left, int above, int aboveLeft)
{
    switch (filter)
    {
        case 1: return static_cast<uint8_t> (left);
        case 2: return static_cast<uint8_t> (above);
        case 3: return static_cast<uint8_t> ((left + above) / 2);
        case 4:
        {
            // Paeth picks the neighbour closest to left + above - aboveLeft. With 10, 20 and 15
            // the estimate is 15, the distances are 5, 5 and 0, and aboveLeft wins. Ties go to
            // left, then above; another order would make the decoder restore different bytes.
            const auto p = left + above - aboveLeft;
            const auto pa = std::abs (p - left), pb = std::abs (p - above), pc = std::abs (p - aboveLeft);
            return static_cast<uint8_t> (pa <= pb && pa <= pc ? left : (pb <= pc ? above : aboveLeft));
        }
        default: return 0;
    }
}

// The values are PNG's own colour type numbers, since encode() writes them into the header as they
// are.
enum ColourType : uint8_t { grey = 0, rgb = 2, palette = 3, greyAlpha = 4, rgba = 6 };

// Where each pass of the interlacing (Adam7) starts and how far apart its pixels are.
constexpr int passStartX[] { 0, 4, 0, 2, 0, 1, 0 }, passStartY[] { 0, 0, 4, 0, 2, 0, 1 };
// The second pass, for example, starts at column 4 and takes each eighth column and row: in a 13 x
// 11 picture that is columns 4 and 12 of rows 0 and 8.
constexpr int passStepX[] { 8, 8, 4, 4, 2, 2, 1 }, passStepY[] { 8, 8, 8, 4, 4, 2, 2 };

// Describes a small PNG and builds it: samples() makes up the picture, filteredRows() lays it out
// as PNG rows, encode() wraps it in chunks, and expectedPixel() works out from the same samples
// what a decoder must give. Nothing is stored between calls. The made-up data comes from random
// generators seeded with the fields, so repeated calls agree as long as the fields are not changed
// between encoding and checking.
struct TestPng
{
    int width = 7;
    // 15 rows use each of the five filter types three times.
    int height = 15;
    ColourType colourType = rgba;
    int bitDepth = 8;
    bool interlaced = false;
    bool transparency = false; // a tRNS chunk: pixel (0, 0)'s grey or colour, or the first palette entries' alpha
    Bytes fields; // the IHDR payload; made from the above when empty
    // Written straight after the header chunk, ahead of the palette and transparency chunks.
    std::vector<std::pair<std::string, Bytes>> chunksBeforeData;
    size_t dataPieceSize = 37; // the zlib stream split into IDAT chunks of this size (and one empty)
    int badFilterRow = -1; // a row whose filter type is 5, which PNG does not define
    std::function<void (Bytes&)> damageStream; // done to the zlib stream before it is split

    int channels() const { return colourType == rgba ? 4 : colourType == rgb ? 3 : colourType == greyAlpha ? 2 : 1; }
    // The highest value a sample can take: 3 for 2 bits, 65535 for 16.
    int maxSample() const { return (1 << bitDepth) - 1; }
    // At most 12 entries, so 1 bit gives 2, 2 bits give 4, and both 4 and 8 bits give 12, fewer
    // than their indices could address.
    int paletteSize() const { return std::min (1 << bitDepth, 12); }

    /** The palette's colours, red, green and blue. */
    Bytes paletteColours() const
    {
        // Seeded by the bit depth alone, so the palette chunk and expectedPixel() see the same
        // colours.
        juce::Random random (bitDepth);
        Bytes colours (static_cast<size_t> (3 * paletteSize()));

        for (auto& value : colours)
            value = static_cast<uint8_t> (random.nextInt (256));

        return colours;
    }

    /** The alpha of the first palette entries (the others are opaque). */
    Bytes paletteAlphas() const
    {
        Bytes alphas { 0, 128, 255, 37 };
        // A transparency chunk may not have more entries than the palette: with 1 bit there are
        // two colours, and 0 and 128 remain.
        alphas.resize (std::min (alphas.size(), static_cast<size_t> (paletteSize())));
        return alphas;
    }

    /** The samples as the file holds them, channel by channel, pixel by pixel, row by row. */
    std::vector<uint16_t> samples() const
    {
        // The same seed on each call: encode(), transparencyChunk() and expectedPixel() ask for
        // the samples separately and must get the same picture.
        juce::Random random (width * 131 + height + bitDepth * 7 + colourType);
        const auto count = static_cast<size_t> (channels());
        std::vector<uint16_t> values (static_cast<size_t> (width * height) * count);

        // nextInt leaves out its upper bound, hence the + 1. Palette samples stay below
        // paletteSize(), so no index points past the palette chunk.
        for (auto& value : values)
            value = static_cast<uint16_t> (random.nextInt (colourType == palette ? paletteSize() : maxSample() + 1));

        for (size_t pixel = 0; pixel < values.size() / count; ++pixel)
        {
            // Works in place on the random values; a sample that neither rule below touches keeps
            // its random value.
            auto* sample = values.data() + pixel * count;

            // The test for 5 comes first: pixels 0 and 5 are transparent, 7 is opaque, and 35,
            // which both divide, is transparent.
            if (colourType == rgba || colourType == greyAlpha) // fully transparent and fully opaque pixels besides the partial ones
                sample[count - 1] = pixel % 5 == 0 ? 0 : (pixel % 7 == 0 ? static_cast<uint16_t> (maxSample()) : sample[count - 1]);

            // Repeats pixel (0, 0), whose samples transparencyChunk() writes as the transparent
            // colour. Without the copies, a match elsewhere would be left to chance.
            if (transparency && colourType != palette && pixel % 4 == 0) // pixels of the transparent grey or colour
                std::copy (values.data(), values.data() + count, sample);
        }

        return values;
    }

    /** A row of samples in the file's bytes: packed, most significant bits first, below 8 bits. */
    Bytes packed (const std::vector<uint16_t>& rowSamples) const
    {
        Bytes out;
        // 8 means that the last byte is full, so the first sample opens a new one. Called once per
        // row, this also makes each row start on a byte boundary, as PNG requires.
        int bitsUsed = 8;

        for (const auto sample : rowSamples)
        {
            if (bitDepth == 16)
                appendBigEndian (out, sample, 2);
            else if (bitDepth == 8)
                out.push_back (static_cast<uint8_t> (sample));
            else
            {
                if (bitsUsed == 8)
                {
                    out.push_back (0);
                    bitsUsed = 0;
                }

                // Counted before the shift, which gives the distance from the low end: the 2-bit
                // samples 1, 2, 3, 0 are shifted by 6, 4, 2 and 0 and give 0x6c. Bits left over at
                // the end of a row stay 0.
                bitsUsed += bitDepth;
                out.back() = static_cast<uint8_t> (out.back() | (sample << (8 - bitsUsed)));
            }
        }

        return out;
    }

    /** The rows of the picture (of each pass when interlaced), each after its filter type. */
    Bytes filteredRows() const
    {
        const auto all = samples();
        const auto count = static_cast<size_t> (channels());
        // The distance to the left neighbour in filtering. It is at least one byte: grey of 2 bits
        // would come to 0 and make a byte its own neighbour, while RGB of 16 bits gives 6.
        const auto bytesPerPixel = std::max (1, channels() * bitDepth / 8);
        Bytes filtered;
        // Counts rows across the passes without restarting, so short passes do not keep using the
        // first filters only.
        int rowNumber = 0;

        for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass)
        {
            const auto startX = interlaced ? passStartX[pass] : 0, stepX = interlaced ? passStepX[pass] : 1;
            const auto startY = interlaced ? passStartY[pass] : 0, stepY = interlaced ? passStepY[pass] : 1;
            // Starts anew for each pass, because PNG filters a pass like a picture of its own,
            // with zeros above its first row.
            Bytes above;

            // Such a pass would otherwise add filter type bytes without pixels and put the decoder
            // out of step. A pass without rows needs no test, since the loop below then does not
            // run.
            if (startX >= width)
                continue; // a pass without pixels has no rows at all

            for (int y = startY; y < height; y += stepY, ++rowNumber)
            {
                std::vector<uint16_t> rowSamples;

                for (int x = startX; x < width; x += stepX)
                    for (size_t c = 0; c < count; ++c)
                        rowSamples.push_back (all[(static_cast<size_t> (y * width + x)) * count + c]);

                const auto row = packed (rowSamples);
                // Fills in zeros above the first row of a pass; later rows already have this size.
                above.resize (row.size(), 0);
                const auto filter = rowNumber % 5; // None, Sub, Up, Average, Paeth, again and again
                // Only the stored type byte changes for the bad row. Its data is still filtered
                // normally, so the undefined type is the one thing wrong with it.
                filtered.push_back (static_cast<uint8_t> (rowNumber == badFilterRow ? 5 : filter));

                for (size_t i = 0; i < row.size(); ++i)
                {
                    const auto hasLeft = i >= static_cast<size_t> (bytesPerPixel);
                    // The neighbours are bytes of the unfiltered row, because the decoder has
                    // restored them by the time it undoes the filter at this position.
                    const auto left = hasLeft ? row[i - static_cast<size_t> (bytesPerPixel)] : 0;
                    const auto upLeft = hasLeft ? above[i - static_cast<size_t> (bytesPerPixel)] : 0;
                    // The difference wraps modulo 256: 5 - 10 is stored as 251, and adding 10
                    // again gives 5.
                    filtered.push_back (static_cast<uint8_t> (row[i] - predictor (filter, left, above[i], upLeft)));
                }

                above = row;
            }
        }

        return filtered;
    }

    // For a palette, one alpha byte per entry. Otherwise two bytes for each channel of pixel (0,
    // 0), whatever the bit depth: 2 bytes for grey, 6 for RGB.
    Bytes transparencyChunk() const
    {
        if (colourType == palette)
            return paletteAlphas();

        Bytes payload;
        const auto all = samples();

        for (int c = 0; c < channels(); ++c)
            appendBigEndian (payload, all[static_cast<size_t> (c)], 2);

        return payload;
    }

    // Builds the file from the fields in the chunk order PNG prescribes. Damage goes in at the
    // stage it belongs to, and the checksums are computed afterwards, so a damaged header or zlib
    // stream still sits in chunks with correct checksums.
    Bytes encode() const
    {
        Bytes out { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        auto header = fields;

        // A header given in fields replaces the described one, while the rows below still follow
        // width, height and colourType. That is how a test gets a header that contradicts its
        // data.
        if (header.empty())
        {
            appendBigEndian (header, static_cast<uint32_t> (width));
            appendBigEndian (header, static_cast<uint32_t> (height));
            // Bit depth, colour type, compression method 0, filter method 0 and interlacing
            // complete the 13 bytes.
            header.insert (header.end(), { static_cast<uint8_t> (bitDepth), colourType, 0, 0, static_cast<uint8_t> (interlaced ? 1 : 0) });
        }

        appendChunk (out, "IHDR", header);

        for (const auto& [type, payload] : chunksBeforeData)
            appendChunk (out, type.c_str(), payload);

        // Follows the colourType member and not the fields override, so a palette header given
        // there arrives without a palette. When both are written, PNG wants the palette before its
        // transparency.
        if (colourType == palette)
            appendChunk (out, "PLTE", paletteColours());

        if (transparency)
            appendChunk (out, "tRNS", transparencyChunk());

        auto stream = zlibCompressed (filteredRows());

        if (damageStream)
            damageStream (stream);

        // The pieces form one continuous zlib stream, so their borders fall anywhere in it.
        // dataPieceSize must be above 0, or the loop would not advance.
        for (size_t start = 0; start < stream.size(); start += dataPieceSize)
        {
            appendChunk (out, "IDAT", Bytes (stream.begin() + static_cast<std::ptrdiff_t> (start),
                                             stream.begin() + static_cast<std::ptrdiff_t> (std::min (stream.size(), start + dataPieceSize))));

            // An empty chunk in the middle of the image data is legal and must not be taken for
            // its end.
            if (start == 0)
                appendChunk (out, "IDAT", {});
        }

        appendChunk (out, "IEND", {});
        return out;
    }

    /** Pixel (x, y) as JUCE holds it, worked out from the samples: blue, green, red and alpha,
        8 bits each, the colour premultiplied by the alpha (full alpha for an opaque picture). */
    std::array<uint8_t, 4> expectedPixel (int x, int y) const
    {
        // Makes the whole picture's samples for a single pixel, so checking a picture costs the
        // square of its pixel count; keep the test pictures small.
        const auto all = samples();
        const auto count = static_cast<size_t> (channels());
        const auto* sample = all.data() + static_cast<size_t> (y * width + x) * count;
        // 16 bits keep their upper byte. Lower depths are stretched to the full range: the 2-bit
        // value 2 becomes 2 * 255 / 3 = 170, and 8 bits stay as they are.
        const auto to8Bits = [this] (int value) { return bitDepth == 16 ? value >> 8 : value * 255 / maxSample(); };
        int red = 0, green = 0, blue = 0, alpha = 255;

        if (colourType == palette)
        {
            const auto colours = paletteColours();
            const auto alphas = paletteAlphas();
            red = colours[sample[0] * 3u];
            green = colours[sample[0] * 3u + 1];
            blue = colours[sample[0] * 3u + 2];
            // Entries beyond the listed alphas are opaque: with four alphas, index 3 gets 37 and
            // index 4 gets 255.
            alpha = transparency && sample[0] < alphas.size() ? alphas[sample[0]] : 255;
        }
        else
        {
            // Grey has one colour sample, so green and blue read sample 0 again; reading 1 or 2
            // would take the alpha or the next pixel.
            const auto colour = colourType == rgb || colourType == rgba;
            red = to8Bits (sample[0]);
            green = to8Bits (sample[colour ? 1 : 0]);
            blue = to8Bits (sample[colour ? 2 : 0]);

            // The transparent colour is compared at full sample depth, before the scaling: two
            // 16-bit values that share an upper byte are still different colours.
            if (colourType == rgba || colourType == greyAlpha)
                alpha = to8Bits (sample[count - 1]);
            else if (transparency && std::equal (sample, sample + count, all.data()))
                alpha = 0;
        }

        // 200 at alpha 128 gives (25600 + 127) >> 8 = 100. Full alpha has its own branch because
        // the rounding would turn 255 into (65025 + 127) >> 8 = 254.
        const auto premultiplied = [alpha] (int value) { return static_cast<uint8_t> (alpha == 0 ? 0 : alpha == 255 ? value : (value * alpha + 0x7f) >> 8); };
        return { premultiplied (blue), premultiplied (green), premultiplied (red), static_cast<uint8_t> (alpha) };
    }

    // A transparency chunk counts whatever the colour type, since it makes the decoded picture
    // ARGB.
    bool hasAlpha() const { return colourType == rgba || colourType == greyAlpha || transparency; }
};

/** Every pixel of a decoded picture as worked out from its samples. */
::testing::AssertionResult holdsTheSamplesPixels (const juce::Image& image, const TestPng& made)
{
    if (! image.isValid())
        return ::testing::AssertionFailure() << "not decoded";

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < made.height; ++y)
    {
        for (int x = 0; x < made.width; ++x)
        {
            const auto expected = made.expectedPixel (x, y);
            const auto* actual = pixels.getPixelPointer (x, y);
            // 4 for ARGB and 3 for RGB. The expected bytes have the alpha last, so comparing the
            // first 3 checks the colour alone.
            const auto numBytes = static_cast<size_t> (pixels.pixelStride);

            // An RGB image has no alpha to compare, so it is accepted only where the expected
            // pixel is opaque.
            if (std::memcmp (actual, expected.data(), numBytes) != 0 || (numBytes == 3 && expected[3] != 255))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << juce::String::toHexString (actual, static_cast<int> (numBytes))
                                                     << ", expected " << juce::String::toHexString (expected.data(), 4);
        }
    }

    return ::testing::AssertionSuccess();
}

struct KindCase
{
    const char* description;
    ColourType colourType;
    int bitDepth;
    bool transparency = false;
    bool interlaced = false;
};

TEST (PngDecoding, EveryKindOfPngGivesJucesPixels)
{
    const KindCase cases[] = {
        { "RGBA", rgba, 8 },
        { "RGB", rgb, 8 },
        { "grey, 1 bit", grey, 1 },
        { "grey, 2 bits", grey, 2 },
        { "grey, 4 bits", grey, 4 },
        { "grey", grey, 8 },
        { "grey, 16 bits", grey, 16 },
        { "grey with a transparent grey", grey, 8, true },
        { "grey, 2 bits, with a transparent grey", grey, 2, true },
        { "grey with alpha", greyAlpha, 8 },
        { "grey with alpha, 16 bits", greyAlpha, 16 },
        { "RGB, 16 bits", rgb, 16 },
        { "RGB with a transparent colour", rgb, 8, true },
        { "RGB, 16 bits, with a transparent colour", rgb, 16, true },
        { "RGBA, 16 bits", rgba, 16 },
        { "palette, 1 bit", palette, 1 },
        { "palette, 2 bits", palette, 2 },
        { "palette, 4 bits", palette, 4 },
        { "palette", palette, 8 },
        { "palette with alpha", palette, 8, true },
        { "palette, 4 bits, with alpha", palette, 4, true },
        { "interlaced RGBA", rgba, 8, false, true },
        { "interlaced RGB", rgb, 8, false, true },
        { "interlaced grey, 16 bits", grey, 16, false, true },
        { "interlaced grey with alpha", greyAlpha, 8, false, true },
        { "interlaced palette, 2 bits, with alpha", palette, 2, true, true },
        { "interlaced RGB with a transparent colour", rgb, 8, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TestPng made;
        made.width = 13; // rows that end inside a byte below 8 bits, passes of uneven widths
        made.height = 11;
        made.colourType = c.colourType;
        made.bitDepth = c.bitDepth;
        made.transparency = c.transparency;
        made.interlaced = c.interlaced;
        const auto bytes = made.encode();

        const auto header = png::readHeader (bytes.data(), bytes.size());
        ASSERT_TRUE (header.has_value());
        EXPECT_EQ (header->hasAlpha, made.hasAlpha());

        // Two independent checks follow: against JUCE, whose pixels the editor's decoder must
        // reproduce, and against the samples, which would also show an error that both decoders
        // share.
        const auto reference = decodeWithJuce (bytes);
        ASSERT_TRUE (reference.isValid());
        const auto decoded = decodeOwn (bytes);
        EXPECT_TRUE (samePixels (decoded, reference));
        EXPECT_TRUE (holdsTheSamplesPixels (decoded, made));
    }
}

TEST (PngDecoding, EveryRowFilterGivesTheSamplesPixels)
{
    // The two formats differ in the distance to the left neighbour, 4 bytes or 3, which Sub,
    // Average and Paeth depend on.
    for (const auto colourType : { rgba, rgb })
    {
        SCOPED_TRACE (colourType == rgba ? "RGBA" : "RGB");
        TestPng made;
        made.colourType = colourType;
        const auto bytes = made.encode();

        const auto decoded = decodeOwn (bytes);
        EXPECT_TRUE (samePixels (decoded, decodeWithJuce (bytes)));
        EXPECT_TRUE (holdsTheSamplesPixels (decoded, made));
    }
}

// The smallest sizes empty whole passes. At 1 x 9 interlaced, the passes starting at columns 4, 2
// and 1 have no pixels, and the other four hold 2 + 1 + 2 + 4 = 9 rows; at 1 x 1 only the first
// pass remains.
TEST (PngDecoding, OnePixelWideAndOneRowHigh)
{
    for (const auto interlaced : { false, true })
    {
        for (const auto [width, height] : { std::pair { 1, 9 }, std::pair { 9, 1 }, std::pair { 1, 1 } })
        {
            TestPng made;
            made.width = width;
            made.height = height;
            made.interlaced = interlaced;
            const auto bytes = made.encode();
            const auto decoded = decodeOwn (bytes);
            EXPECT_TRUE (samePixels (decoded, decodeWithJuce (bytes))) << width << " x " << height << (interlaced ? ", interlaced" : "");
            EXPECT_TRUE (holdsTheSamplesPixels (decoded, made)) << width << " x " << height << (interlaced ? ", interlaced" : "");
        }
    }
}

//==============================================================================
// What is not decoded: damaged headers, pictures too large, data that is not a PNG, damaged
// image data.

Bytes headerFields (uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, uint8_t interlace = 0)
{
    // The raw 13 bytes of a header, without any check of the values, so that impossible ones can
    // be written.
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

TEST (PngDecoding, DamagedOrTooLargeHeadersAreRefused)
{
    // Most entries keep the default 7 x 15, 8 bits and RGBA apart from the field under test. 65535
    // x 65535 passes the limit on each side and fails on the pixel count, and the short header has
    // 12 bytes where 13 are needed.
    const RefusedHeaderCase cases[] = {
        { "no width", headerFields (0, 15, 8, 6), {} },
        { "no height", headerFields (7, 0, 8, 6), {} },
        { "wider than 65535", headerFields (65536, 1, 8, 6), {} },
        { "higher than 65535", headerFields (1, 65536, 8, 6), {} },
        { "more than 2^26 pixels", headerFields (65535, 65535, 8, 6), {} },
        { "short header", Bytes (12, 1), {} },
        { "palette without a palette chunk", headerFields (7, 15, 8, 3), {} },
        { "palette of 16 bits", headerFields (7, 15, 16, 3), {} },
        { "colour type 5", headerFields (7, 15, 8, 5), {} },
        { "RGB of 4 bits", headerFields (7, 15, 4, 2), {} },
        { "interlace method 2", headerFields (7, 15, 8, 6, 2), {} },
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
    EXPECT_FALSE (png::hasPngSignature (notPng.data(), notPng.size()));
    // A null pointer with a size and a valid pointer without one must both be turned down before
    // anything is read.
    EXPECT_FALSE (png::readHeader (nullptr, 100).has_value());
    EXPECT_FALSE (png::readHeader (notPng.data(), 0).has_value());

    // A first chunk other than the header.
    auto bytes = TestPng().encode();
    // Offset 12 is the chunk type, after 8 bytes of signature and 4 of length. The signature
    // itself is untouched, so it is still recognised below.
    std::memcpy (bytes.data() + 12, "iHDR", 4);
    EXPECT_FALSE (png::readHeader (bytes.data(), bytes.size()).has_value());
    EXPECT_TRUE (png::hasPngSignature (bytes.data(), bytes.size()));

    // The header's checksum.
    bytes = TestPng().encode();
    // 8 for the signature, 8 for length and type and 13 for the payload lead to the first checksum
    // byte.
    bytes[8 + 8 + 13] ^= 0x01;
    EXPECT_FALSE (png::readHeader (bytes.data(), bytes.size()).has_value());
}

TEST (PngDecoding, DamagedImageDataIsRefused)
{
    const auto idatChecksum = [] (Bytes& bytes)
    {
        // The first match is the first data chunk. The 37 must stay in step with the default
        // dataPieceSize, and the zlib stream must fill at least one such piece.
        const auto idat = std::string (bytes.begin(), bytes.end()).find ("IDAT");
        bytes[idat + 4 + 37] ^= 0x01; // the first image data chunk's checksum, after 37 bytes of data
    };

    // Each case damages one stage. Row 8 lies in the middle of the 15, the zlib damage hits the
    // compression method in the stream's first byte, and the halved stream sits in intact chunks.
    const struct
    {
        const char* description;
        int badFilterRow;
        std::function<void (Bytes&)> damageStream, damageFile;
    } cases[] = {
        { "a row filter type PNG does not define", 8, {}, {} },
        { "a damaged zlib stream", -1, [] (Bytes& stream) { stream[0] ^= 0x0f; }, {} },
        { "image data that ends before the last row", -1, [] (Bytes& stream) { stream.resize (stream.size() / 2); }, {} },
        { "a damaged image data checksum", -1, {}, idatChecksum },
    };

    for (const auto& c : cases)
    {
        TestPng made;
        made.badFilterRow = c.badFilterRow;
        made.damageStream = c.damageStream;
        auto bytes = made.encode();

        // An empty std::function throws when called, so cases without file damage skip this.
        if (c.damageFile)
            c.damageFile (bytes);

        // The header must still be accepted, which shows that the refusal below comes from the
        // image data.
        EXPECT_TRUE (png::readHeader (bytes.data(), bytes.size()).has_value()) << c.description;
        EXPECT_FALSE (decodeOwn (bytes).isValid()) << c.description;
    }
}

TEST (PngDecoding, EveryTruncationIsRefusedOrGivesTheWholePicture)
{
    TestPng made;
    // Small pieces give many chunks, so the cuts fall at many different places inside and between
    // them.
    made.dataPieceSize = 11;
    const auto bytes = made.encode();
    const auto whole = decodeOwn (bytes);
    ASSERT_TRUE (whole.isValid());

    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // Cut before the end of the image data, nothing decodes; after it (in the last
        // checksum or the end chunk) the rows are all there.
        const auto cut = decodeOwn (bytes.data(), length);

        // A partly filled image must not pass as success. A refusal is allowed only while more
        // than the 12 bytes of the end chunk are gone; with just those cut off, the picture must
        // decode.
        if (cut.isValid())
            EXPECT_TRUE (samePixels (cut, whole)) << "cut at " << length;
        else
            EXPECT_LT (length, bytes.size() - 12) << "cut at " << length << " lost only the end chunk";
    }
}

TEST (PngDecoding, AnImageOfAnotherSizeOrFormatIsNotWritten)
{
    const auto bytes = TestPng().encode(); // 7 x 15, RGBA

    // A null image, one column too many, one row too few, and the right size in the wrong format.
    // Each is taken by value, since decodeInto needs an image it may write to.
    for (auto image : { juce::Image(), juce::Image (juce::Image::ARGB, 8, 15, true), juce::Image (juce::Image::ARGB, 7, 14, true),
                        juce::Image (juce::Image::RGB, 7, 15, true) })
        EXPECT_FALSE (png::decodeInto (bytes.data(), bytes.size(), image));
}

} // namespace
