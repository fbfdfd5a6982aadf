#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <map>

namespace slvx4820::ui
{

/** Fills an image made to a picture's size and format with the picture's pixels; false when the
    bytes do not decode. Runs on helper threads. */
using PixelDecoder = bool (*) (const void* data, size_t numBytes, juce::Image& destination);

/** The decoded editor images, shared by every open editor of the process.

    Hold it through juce::SharedResourcePointer: the first holder creates it, later holders share
    it, and it goes away with the last holder, giving its memory back to the system. Creating it
    decodes nothing and cannot fail: the first get decodes every embedded picture at once, on a
    few threads, so that a failure there (std::bad_alloc) reaches that caller, whose own
    construction then fails, and the shared object stays fit for the next one. Message thread
    only.
*/
class UiImageResources
{
public:
    UiImageResources() = default;
    ~UiImageResources();

    /** The decoded image of an embedded resource, or a null image when there is no such
        resource or it cannot be decoded. Each resource is decoded at most once, also when the
        decode fails; pictures with the same bytes (several knobs share one filmstrip) share one
        decoded image. Throws what decoding throws, and then keeps nothing of that attempt. */
    juce::Image get (const char* name);

    /** Replaces the pixel decoder for the decodes still to come; nullptr restores the editor's
        own. Only tests use it, to make decoding fail on the helper threads. */
    void setPixelDecoder (PixelDecoder decoderToUse) noexcept;

private:
    void decodeEveryPicture();

    std::map<juce::String, juce::Image> images;
    PixelDecoder pixelDecoder = nullptr;
    bool everyPictureDecoded = false;

    JUCE_DECLARE_NON_COPYABLE (UiImageResources)
};

namespace detail
{

/** Runs task (0) .. task (count - 1), each once, on up to maxThreads threads (the calling one
    included), lower indices first. An exception a task throws on any thread (std::bad_alloc,
    say) stops the others from starting further tasks and is rethrown here once every helper
    thread has ended. A helper thread that cannot be started leaves its share to the others. */
void runInParallel (size_t count, const std::function<void (size_t)>& task, size_t maxThreads);

} // namespace detail

} // namespace slvx4820::ui
