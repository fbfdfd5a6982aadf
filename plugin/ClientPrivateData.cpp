#include "plugin/ClientPrivateData.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace slvx4820
{

namespace
{
    // The type markers of juce::var's binary form that a flag may have.
    constexpr unsigned char intMarker = 1;
    constexpr unsigned char trueMarker = 2;
    constexpr unsigned char falseMarker = 3;
    constexpr unsigned char doubleMarker = 4;
    constexpr unsigned char int64Marker = 6;

    uint64_t littleEndian (const unsigned char* bytes, size_t count) noexcept
    {
        uint64_t value = 0;

        for (size_t i = 0; i < count; ++i)
            value |= static_cast<uint64_t> (bytes[i]) << (8 * i);

        return value;
    }

    /** Reads the pieces of JUCE's stream forms from a block of bytes; every read fails rather
        than go past the end. */
    class ByteReader
    {
    public:
        ByteReader (const void* data, size_t size) noexcept
            : next (static_cast<const unsigned char*> (data)), end (next + size)
        {
        }

        /** A string ended by a zero byte (OutputStream::writeString). */
        bool readString (std::string_view& text) noexcept
        {
            const auto* zero = static_cast<const unsigned char*> (std::memchr (next, 0, remaining()));

            if (zero == nullptr)
                return false;

            text = { reinterpret_cast<const char*> (next), static_cast<size_t> (zero - next) };
            next = zero + 1;
            return true;
        }

        /** OutputStream::writeCompressedInt: a byte with the number of value bytes (and the sign
            in its top bit), then those bytes, least significant first. */
        bool readCompressedInt (int& value) noexcept
        {
            if (remaining() < 1)
                return false;

            const auto head = *next++;
            const auto count = static_cast<size_t> (head & 0x7f);

            if (count > 4 || remaining() < count)
                return false;

            const auto magnitude = littleEndian (next, count);
            next += count;

            if (magnitude > INT_MAX)
                return false;

            value = (head & 0x80) != 0 ? -static_cast<int> (magnitude) : static_cast<int> (magnitude);
            return true;
        }

        /** Steps over count bytes and gives where they start. */
        bool skip (size_t count, const unsigned char*& start) noexcept
        {
            if (remaining() < count)
                return false;

            start = next;
            next += count;
            return true;
        }

    private:
        size_t remaining() const noexcept { return static_cast<size_t> (end - next); }

        const unsigned char* next;
        const unsigned char* end;
    };

    /** A var written by var::writeToStream, without its length: the marker, then the value. */
    bool flagOfValue (const unsigned char* value, size_t size) noexcept
    {
        if (size == 0)
            return false;

        const auto marker = value[0];
        const auto* payload = value + 1;
        const auto payloadSize = size - 1;

        if (marker == trueMarker || marker == falseMarker)
            return marker == trueMarker;

        if (marker == intMarker && payloadSize >= 4)
            return littleEndian (payload, 4) != 0;

        if (marker == int64Marker && payloadSize >= 8)
            return littleEndian (payload, 8) != 0;

        if (marker == doubleMarker && payloadSize >= 8)
        {
            const auto bits = littleEndian (payload, 8);
            double number = 0.0;
            std::memcpy (&number, &bits, sizeof (number));
            return number != 0.0;
        }

        // Text, arrays, binary data and anything unknown are no flag.
        return false;
    }
} // namespace

bool readClientBypass (const void* data, size_t sizeInBytes) noexcept
{
    if (data == nullptr)
        return false;

    ByteReader reader (data, sizeInBytes);
    std::string_view type;
    int numProperties = 0;

    if (! reader.readString (type) || type.empty() || ! reader.readCompressedInt (numProperties) || numProperties < 0)
        return false;

    bool bypass = false;

    // Every property takes at least three bytes, so a damaged count soon runs out of data.
    for (int i = 0; i < numProperties; ++i)
    {
        std::string_view name;
        int valueSize = 0;
        const unsigned char* value = nullptr;

        if (! reader.readString (name) || name.empty() || ! reader.readCompressedInt (valueSize) || valueSize < 0
            || ! reader.skip (static_cast<size_t> (valueSize), value))
            return false;

        if (name == "Bypass")
            bypass = flagOfValue (value, static_cast<size_t> (valueSize));
    }

    return bypass;
}

} // namespace slvx4820
