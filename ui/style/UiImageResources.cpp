#include "ui/style/UiImageResources.h"

#include <SLVX4820UiAssets.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace slvx4820::ui
{

namespace
{

struct PendingDecode
{
    const char* name;
    const void* data;
    int size;
    juce::Image image;
};

/** The pixel count a PNG declares in its header (the decoding work it stands for), or its byte
    size for anything else. */
double decodingWorkOf (const PendingDecode& pending)
{
    const auto* bytes = static_cast<const unsigned char*> (pending.data);
    const unsigned char pngSignature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    if (pending.size < 24 || std::memcmp (bytes, pngSignature, sizeof (pngSignature)) != 0)
        return static_cast<double> (pending.size);

    const auto bigEndian = [bytes] (int offset)
    {
        return (static_cast<uint32_t> (bytes[offset]) << 24) | (static_cast<uint32_t> (bytes[offset + 1]) << 16)
             | (static_cast<uint32_t> (bytes[offset + 2]) << 8) | static_cast<uint32_t> (bytes[offset + 3]);
    };

    return static_cast<double> (bigEndian (16)) * static_cast<double> (bigEndian (20));
}

/** Decodes the images on a few threads at once: the knob filmstrips are large, and the first
    editor of a process must not keep the host waiting while they are decoded one by one. Only
    the pixels are made on the helper threads; the caller stores them. */
void decodeInParallel (std::vector<PendingDecode>& work)
{
    const auto available = static_cast<size_t> (std::max (1u, std::thread::hardware_concurrency()));
    const auto numThreads = std::min ({ available, work.size(), size_t { 8 } });
    std::atomic<size_t> next { 0 };

    const auto decodeSome = [&work, &next]
    {
        for (auto i = next++; i < work.size(); i = next++)
            work[i].image = juce::ImageFileFormat::loadFrom (work[i].data, static_cast<size_t> (work[i].size));
    };

    std::vector<std::thread> helpers;

    for (size_t i = 1; i < numThreads; ++i)
    {
        try
        {
            helpers.emplace_back (decodeSome);
        }
        catch (const std::system_error&)
        {
            break; // fewer helpers: this thread decodes whatever they do not take
        }
    }

    decodeSome();

    for (auto& helper : helpers)
        helper.join();
}

} // namespace

UiImageResources::UiImageResources()
{
    // The first canvas asks for every picture while it is being built (panel, needle, knob
    // filmstrips, then the button and workspace art), so all of them are decoded here at once,
    // side by side, rather than one picture after another later.
    std::vector<PendingDecode> work;

    for (int i = 0; i < SLVX4820UiAssets::namedResourceListSize; ++i)
    {
        const auto* name = SLVX4820UiAssets::namedResourceList[i];
        int size = 0;

        if (const auto* data = SLVX4820UiAssets::getNamedResource (name, size))
            work.push_back ({ name, data, size, {} });
    }

    // Largest first, so that no thread is left with a big one at the end.
    std::stable_sort (work.begin(), work.end(),
                      [] (const PendingDecode& a, const PendingDecode& b) { return decodingWorkOf (a) > decodingWorkOf (b); });

    decodeInParallel (work);

    for (auto& pending : work)
        images.emplace (juce::String (pending.name), pending.image);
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
