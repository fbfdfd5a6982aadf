#include "ui/style/UiImageResources.h"

#include "ui/style/PngDecoding.h"

#include <SLVX4820UiAssets.h>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace slvx4820::ui
{

namespace
{

/** Threads that decode the pictures together: one per core, up to eight. Each needs only a few
    rows of scratch, and writing the fresh pixel memory, not only decoding, is work they share. */
size_t decodingThreads()
{
    return std::clamp (static_cast<size_t> (std::thread::hardware_concurrency()), size_t { 1 }, size_t { 8 });
}

/** Hands the heap pages that the freed pictures and the decoding's scratch leave unused back to
    the system; without it the process's heaps keep them for good. */
void giveFreedMemoryBack() noexcept
{
   #if defined(__GLIBC__)
    ::malloc_trim (0);
   #endif
}

/** An embedded picture and, once decoded, its image. */
struct Picture
{
    const void* data = nullptr;
    size_t numBytes = 0;
    juce::Image image;

    bool hasSameBytesAs (const Picture& other) const noexcept
    {
        return numBytes == other.numBytes && (data == other.data || std::memcmp (data, other.data, numBytes) == 0);
    }
};

/** An image of a PNG's size and kind, its pixels allocated on this thread. JUCE's image holds no
    pixels when they cannot be allocated, rather than throwing: that becomes std::bad_alloc
    here, before anything writes to them. */
juce::Image makeImageFor (const png::Header& header)
{
    juce::Image image (header.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, header.width, header.height, false);

    if (juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).data == nullptr)
        throw std::bad_alloc();

    return image;
}

} // namespace

//==============================================================================
namespace detail
{

void runInParallel (size_t count, const std::function<void (size_t)>& task, size_t maxThreads)
{
    std::atomic<size_t> next { 0 };
    std::mutex failureLock;
    std::exception_ptr failure;

    // Nothing may leave a helper thread (that would end the process), so the first failure is
    // kept for the caller and the other threads stop taking tasks.
    const auto runSome = [&]() noexcept
    {
        try
        {
            for (auto i = next++; i < count; i = next++)
                task (i);
        }
        catch (...)
        {
            next = count;
            const std::scoped_lock lock (failureLock);

            if (failure == nullptr)
                failure = std::current_exception();
        }
    };

    const auto numThreads = std::min (std::max (maxThreads, size_t { 1 }), count);
    std::vector<std::thread> helpers;

    try
    {
        helpers.reserve (numThreads);

        for (size_t i = 1; i < numThreads; ++i)
            helpers.emplace_back (runSome);
    }
    catch (const std::exception&)
    {
        // Fewer helpers (or none): the threads that run take their share.
    }

    runSome();

    for (auto& helper : helpers)
        helper.join();

    if (failure != nullptr)
        std::rethrow_exception (failure);
}

} // namespace detail

//==============================================================================
UiImageResources::~UiImageResources()
{
    images.clear();
    giveFreedMemoryBack();
}

void UiImageResources::setPixelDecoder (PixelDecoder decoderToUse) noexcept
{
    pixelDecoder = decoderToUse;
}

void UiImageResources::decodeEveryPicture()
{
    // The first canvas asks for every picture while it is being built (panel, needle, knob
    // filmstrips, then the button and workspace art), so all of them are decoded at once, side
    // by side. Identical bytes are decoded once: many knobs share one filmstrip.
    std::vector<Picture> pictures;
    std::vector<std::pair<const char*, size_t>> pictureOfName;

    for (int i = 0; i < SLVX4820UiAssets::namedResourceListSize; ++i)
    {
        const auto* name = SLVX4820UiAssets::namedResourceList[i];
        int size = 0;
        const auto* data = SLVX4820UiAssets::getNamedResource (name, size);

        if (data == nullptr)
            continue;

        const Picture picture { data, static_cast<size_t> (size), {} };
        const auto same = std::find_if (pictures.begin(), pictures.end(),
                                        [&picture] (const Picture& other) { return picture.hasSameBytesAs (other); });
        const auto index = static_cast<size_t> (std::distance (pictures.begin(), same));

        if (index == pictures.size())
            pictures.push_back (picture);

        pictureOfName.emplace_back (name, index);
    }

    // The images are made here and the helper threads only fill in their pixels: what a helper
    // thread allocates stays with that thread's heap, whose free top the allocator keeps for good.
    std::vector<size_t> onHelpers;

    for (size_t i = 0; i < pictures.size(); ++i)
    {
        auto& picture = pictures[i];

        if (const auto header = png::readHeader (picture.data, picture.numBytes))
        {
            picture.image = makeImageFor (*header);
            onHelpers.push_back (i);
        }
        else if (! png::hasPngSignature (picture.data, picture.numBytes))
        {
            // Another kind of picture: JUCE's own loader, here. A PNG that libpng refuses stays
            // a null image: JUCE's loader reads PNGs with the same libpng, and its error handler
            // does not survive an error (a damaged PNG crashes it).
            picture.image = juce::ImageFileFormat::loadFrom (picture.data, picture.numBytes);
        }
    }

    // Largest first, so that no thread is left with a big one at the end.
    const auto pixelCount = [&pictures] (size_t i) { return static_cast<int64_t> (pictures[i].image.getWidth()) * pictures[i].image.getHeight(); };
    std::stable_sort (onHelpers.begin(), onHelpers.end(), [&pixelCount] (size_t a, size_t b) { return pixelCount (a) > pixelCount (b); });

    const auto decode = pixelDecoder != nullptr ? pixelDecoder : png::decodeInto;
    std::vector<char> decoded (pictures.size(), 0);

    detail::runInParallel (onHelpers.size(), [&] (size_t task)
    {
        auto& picture = pictures[onHelpers[task]];
        decoded[onHelpers[task]] = decode (picture.data, picture.numBytes, picture.image) ? 1 : 0;
    }, decodingThreads());

    // A picture that does not decode is remembered as a null image, so it is not retried.
    for (const auto i : onHelpers)
        if (decoded[i] == 0)
            pictures[i].image = {};

    for (const auto& [name, index] : pictureOfName)
        images.emplace (juce::String (name), pictures[index].image);

    everyPictureDecoded = true;
    pictures.clear();
    giveFreedMemoryBack();
}

juce::Image UiImageResources::get (const char* name)
{
    if (name == nullptr)
        return {};

    if (! everyPictureDecoded)
        decodeEveryPicture();

    if (const auto found = images.find (juce::String (name)); found != images.end())
        return found->second;

    // The lookup goes by a hash of the name, so another spelling may still find a picture's
    // bytes: then that picture.
    int size = 0;
    const auto* data = SLVX4820UiAssets::getNamedResource (name, size);

    for (int i = 0; data != nullptr && i < SLVX4820UiAssets::namedResourceListSize; ++i)
        if (const auto* listed = SLVX4820UiAssets::namedResourceList[i]; SLVX4820UiAssets::getNamedResource (listed, size) == data)
            if (const auto found = images.find (juce::String (listed)); found != images.end())
                return found->second;

    return {};
}

} // namespace slvx4820::ui
