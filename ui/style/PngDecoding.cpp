#include "ui/style/PngDecoding.h"

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace slvx4820::ui::png
{

namespace
{

constexpr png_uint_32 maxSide = 65535;
constexpr uint64_t maxPixels = uint64_t { 1 } << 26;

// libpng is asked for rows in the byte order of JUCE's pixels: blue, green, red (and alpha last).
static_assert (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2
               && juce::PixelARGB::indexA == 3 && sizeof (juce::PixelARGB) == 4);
static_assert (juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2
               && sizeof (juce::PixelRGB) == 3);

/** The bytes libpng reads, and whether it ran out of memory (which is no fault of the data). */
struct Source
{
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t position = 0;
    bool outOfMemory = false;
};

// The callbacks run inside libpng, which is C: they neither throw nor hold objects with
// destructors, because png_error leaves them with a longjmp.

void readFromSource (png_structp png, png_bytep destination, size_t count) noexcept
{
    auto& source = *static_cast<Source*> (png_get_io_ptr (png));

    if (count > source.size - source.position)
        png_error (png, "truncated");

    std::memcpy (destination, source.bytes + source.position, count);
    source.position += count;
}

/** Back to the setjmp of the libpng call that failed, without libpng's default message on stderr. */
[[noreturn]] void refuse (png_structp png, png_const_charp) noexcept
{
    png_longjmp (png, 1);
}

void ignoreWarning (png_structp, png_const_charp) noexcept {}

png_voidp allocate (png_structp png, png_alloc_size_t size) noexcept
{
    auto* memory = std::malloc (size);

    if (memory == nullptr)
        static_cast<Source*> (png_get_mem_ptr (png))->outOfMemory = true;

    return memory;
}

void release (png_structp, png_voidp memory) noexcept
{
    std::free (memory);
}

/** Premultiplies a row of blue, green, red, alpha pixels as JUCE's loader does; libpng runs it on
    every row after its own transforms (on each pass's pixels of an interlaced picture). */
void premultiplyRow (png_structp, png_row_infop row, png_bytep pixels) noexcept
{
    if (row->channels != 4 || row->bit_depth != 8)
        return;

    auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels);

    for (png_uint_32 x = 0; x < row->width; ++x)
        pixel[x].premultiply();
}

/** One PNG read by libpng from memory. libpng reports errors with a longjmp to the setjmp of the
    call that failed: each function here that calls libpng sets it first, and holds nothing with
    a destructor, so that the jump skips no destructor. */
class Reader
{
public:
    Reader (const void* data, size_t numBytes)
        : source { static_cast<const uint8_t*> (data), data != nullptr ? numBytes : 0 }
    {
        png = png_create_read_struct_2 (PNG_LIBPNG_VER_STRING, nullptr, refuse, ignoreWarning, &source, allocate, release);

        if (png != nullptr)
            info = png_create_info_struct (png);

        if (info == nullptr)
        {
            png_destroy_read_struct (&png, nullptr, nullptr);
            throw std::bad_alloc();
        }
    }

    ~Reader() { png_destroy_read_struct (&png, &info, nullptr); }

    /** Reads the chunks up to the image data; false for a damaged or unwanted header. */
    bool readHeader (Header& header) noexcept
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;

        png_set_read_fn (png, &source, readFromSource);
        png_set_user_limits (png, maxSide, maxSide);
        png_read_info (png, info);

        const auto width = png_get_image_width (png, info);
        const auto height = png_get_image_height (png, info);

        if (static_cast<uint64_t> (width) * height > maxPixels)
            return false;

        header.width = static_cast<int> (width);
        header.height = static_cast<int> (height);
        header.hasAlpha = (png_get_color_type (png, info) & PNG_COLOR_MASK_ALPHA) != 0
                       || png_get_valid (png, info, PNG_INFO_tRNS) != 0;
        return true;
    }

    /** After readHeader: decodes the rows into lines of 8-bit blue, green, red (and premultiplied
        alpha when the header has alpha) pixels, `pixelStride` bytes wide and `lineStride` bytes
        apart; false when the data is damaged or the pixels are not of that width. */
    bool readRows (const Header& header, uint8_t* firstLine, int pixelStride, ptrdiff_t lineStride) noexcept
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;

        setTransformsToJucePixels (header.hasAlpha);
        const auto passes = png_set_interlace_handling (png);
        png_read_update_info (png, info);

        // What libpng will write must be exactly a line of the image's pixels.
        const auto pixelBytes = static_cast<size_t> (header.hasAlpha ? 4 : 3);

        if (static_cast<size_t> (pixelStride) != pixelBytes || png_get_bit_depth (png, info) != 8
            || png_get_channels (png, info) != pixelBytes
            || png_get_rowbytes (png, info) != static_cast<size_t> (header.width) * pixelBytes)
            return false;

        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < header.height; ++y)
                png_read_row (png, firstLine + y * lineStride, nullptr);

        return true;
    }

    bool ranOutOfMemory() const noexcept { return source.outOfMemory; }

private:
    /** The transforms JUCE's loader asks of libpng (8 bits per channel, palettes and grey
        expanded to RGB, a transparency chunk to alpha), then JUCE's byte order and premultiplied
        alpha; JUCE's loader does those last two itself, from a second copy of the picture. */
    void setTransformsToJucePixels (bool hasAlpha) noexcept
    {
        const auto colourType = png_get_color_type (png, info);

        if (png_get_bit_depth (png, info) == 16)
            png_set_strip_16 (png);

        if (colourType == PNG_COLOR_TYPE_PALETTE || png_get_bit_depth (png, info) < 8
            || png_get_valid (png, info, PNG_INFO_tRNS) != 0)
            png_set_expand (png);

        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb (png);

        png_set_bgr (png);

        if (hasAlpha)
            png_set_read_user_transform_fn (png, premultiplyRow);
    }

    Source source;
    png_structp png = nullptr;
    png_infop info = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Reader)
};

/** The header, or nothing; throws std::bad_alloc when libpng ran out of memory. */
std::optional<Header> readHeaderWith (Reader& reader)
{
    Header header;

    if (reader.readHeader (header))
        return header;

    if (reader.ranOutOfMemory())
        throw std::bad_alloc();

    return {};
}

} // namespace

bool hasPngSignature (const void* data, size_t numBytes) noexcept
{
    constexpr uint8_t signature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    return data != nullptr && numBytes >= sizeof (signature) && std::memcmp (data, signature, sizeof (signature)) == 0;
}

std::optional<Header> readHeader (const void* data, size_t numBytes)
{
    if (! hasPngSignature (data, numBytes))
        return {};

    Reader reader (data, numBytes);
    return readHeaderWith (reader);
}

bool decodeInto (const void* data, size_t numBytes, juce::Image& destination)
{
    if (! hasPngSignature (data, numBytes))
        return false;

    Reader reader (data, numBytes);
    const auto header = readHeaderWith (reader);

    if (! header.has_value() || ! destination.isValid() || destination.getWidth() != header->width
        || destination.getHeight() != header->height
        || destination.getFormat() != (header->hasAlpha ? juce::Image::ARGB : juce::Image::RGB))
        return false;

    const juce::Image::BitmapData pixels (destination, juce::Image::BitmapData::writeOnly);

    if (reader.readRows (*header, pixels.data, pixels.pixelStride, pixels.lineStride))
        return true;

    if (reader.ranOutOfMemory())
        throw std::bad_alloc();

    return false;
}

} // namespace slvx4820::ui::png
