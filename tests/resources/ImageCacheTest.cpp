// The shared image cache without a window: decoding on helper threads, failures carried back to
// the caller, and pictures with the same bytes decoded once.
#include "ui/style/PngDecoding.h"
#include "ui/style/UiImageResources.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <thread>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define SELVANE_SANITIZER_RESERVES_ADDRESS_SPACE 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define SELVANE_SANITIZER_RESERVES_ADDRESS_SPACE 1
 #endif
#endif

namespace
{

using slvx4820::ui::UiImageResources;
using slvx4820::ui::detail::runInParallel;

/** Waits, a few seconds at most, until `flag` is set. */
void waitFor (const std::atomic<bool>& flag)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (! flag && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

//==============================================================================
TEST (RunInParallel, RunsEveryTaskOnce)
{
    const struct
    {
        size_t tasks, threads;
    } cases[] = { { 0, 4 }, { 1, 4 }, { 3, 8 }, { 10, 1 }, { 100, 4 }, { 5, 0 } };

    for (const auto& c : cases)
    {
        std::vector<std::atomic<int>> runs (c.tasks);
        runInParallel (c.tasks, [&runs] (size_t i) { ++runs[i]; }, c.threads);

        for (size_t i = 0; i < c.tasks; ++i)
            EXPECT_EQ (runs[i].load(), 1) << "task " << i << " of " << c.tasks << " on " << c.threads << " threads";
    }
}

TEST (RunInParallel, AFailureOnAnyThreadReachesTheCaller)
{
    enum class FailOn { helperThreads, callingThread, everyThread };

    for (const auto failOn : { FailOn::helperThreads, FailOn::callingThread, FailOn::everyThread })
    {
        SCOPED_TRACE (static_cast<int> (failOn));
        const auto caller = std::this_thread::get_id();
        std::atomic<bool> failed { false };
        std::atomic<bool> helperFailed { false };

        const auto task = [&] (size_t)
        {
            const auto onCaller = std::this_thread::get_id() == caller;

            if (failOn == FailOn::everyThread || (failOn == FailOn::callingThread) == onCaller)
            {
                helperFailed = helperFailed || ! onCaller;
                failed = true;
                throw std::bad_alloc();
            }

            // The threads that do not fail leave the tasks to those that do, until one has.
            waitFor (failed);
        };

        EXPECT_THROW (runInParallel (64, task, 4), std::bad_alloc);

        if (failOn == FailOn::helperThreads)
            EXPECT_TRUE (helperFailed) << "the failure came from a helper thread";
    }
}

//==============================================================================
// Pixel decoders the cache is given in place of its own; plain functions, so their state is here.

std::atomic<bool> helperHasThrown { false };
std::thread::id decodingCaller;

bool throwOnHelperThreads (const void* data, size_t numBytes, juce::Image& destination)
{
    if (std::this_thread::get_id() != decodingCaller)
    {
        helperHasThrown = true;
        throw std::bad_alloc();
    }

    waitFor (helperHasThrown);
    return slvx4820::ui::png::decodeInto (data, numBytes, destination);
}

bool decodeOnlyOpaquePictures (const void* data, size_t numBytes, juce::Image& destination)
{
    return destination.getFormat() == juce::Image::RGB && slvx4820::ui::png::decodeInto (data, numBytes, destination);
}

TEST (UiImageResources, ADecodeFailureOnAHelperThreadReachesGetAndLeavesNothingBehind)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the pictures are decoded on the calling thread alone";

    UiImageResources cache;
    decodingCaller = std::this_thread::get_id();
    helperHasThrown = false;
    cache.setPixelDecoder (throwOnHelperThreads);

    EXPECT_THROW (cache.get ("panel_3d_png"), std::bad_alloc);
    EXPECT_TRUE (helperHasThrown);

    // Nothing of the failed attempt is kept: the next get decodes every picture again.
    cache.setPixelDecoder (nullptr);
    const auto panel = cache.get ("panel_3d_png");
    ASSERT_TRUE (panel.isValid());
    EXPECT_EQ (panel.getWidth(), 1600);
    EXPECT_TRUE (cache.get ("knob_input_trim_db_png").isValid());
}

TEST (UiImageResources, APictureThatDoesNotDecodeStaysANullImage)
{
    UiImageResources cache;
    cache.setPixelDecoder (decodeOnlyOpaquePictures);

    EXPECT_TRUE (cache.get ("panel_3d_png").isValid());
    EXPECT_FALSE (cache.get ("knob_input_trim_db_png").isValid());

    // Remembered as failed: not decoded again.
    cache.setPixelDecoder (nullptr);
    EXPECT_FALSE (cache.get ("knob_input_trim_db_png").isValid());
}

/** The process's address space in bytes (VmSize), or 0. */
rlim_t addressSpaceInUse()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmSize:", 0) == 0)
            return static_cast<rlim_t> (std::stoull (line.substr (7))) * 1024;

    return 0;
}

/** In a process of its own: with the address space limited to a little more than is in use,
    the first get runs out of memory. Exits with 0 when that was a std::bad_alloc and the next
    get, with memory again, decodes. */
[[noreturn]] void runOutOfMemoryInTheFirstGet()
{
    UiImageResources cache;
    rlimit previous {};
    getrlimit (RLIMIT_AS, &previous);

    // Room for a few of the pictures, not for all of them (nor for the helper threads' stacks).
    const rlimit tight { addressSpaceInUse() + 24 * 1024 * 1024, previous.rlim_max };
    setrlimit (RLIMIT_AS, &tight);
    bool threw = false;

    try
    {
        cache.get ("panel_3d_png");
    }
    catch (const std::bad_alloc&)
    {
        threw = true;
    }

    setrlimit (RLIMIT_AS, &previous);
    std::exit (threw && cache.get ("panel_3d_png").isValid() ? 0 : 1);
}

TEST (UiImageResources, PixelsThatCannotBeAllocatedFailTheGetWithBadAlloc)
{
   #if SELVANE_SANITIZER_RESERVES_ADDRESS_SPACE
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no address space limit to set";
   #else
    // A fresh process (not a fork of this one, whose heaps have room left from earlier tests).
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (runOutOfMemoryInTheFirstGet(), ::testing::ExitedWithCode (0), "");
   #endif
}

TEST (UiImageResources, PicturesWithTheSameBytesShareOneImage)
{
    UiImageResources cache;

    // The small knobs share one filmstrip, as do the three large ones.
    EXPECT_EQ (cache.get ("knob_comp_mix_png").getPixelData(), cache.get ("knob_gate_hold_ms_png").getPixelData());
    EXPECT_EQ (cache.get ("knob_comp_threshold_db_png").getPixelData(), cache.get ("knob_tone_tilt_db_png").getPixelData());

    // Different pictures, different images.
    EXPECT_NE (cache.get ("knob_input_trim_db_png").getPixelData(), cache.get ("knob_output_trim_db_png").getPixelData());
    EXPECT_NE (cache.get ("button_gate_in_on_png").getPixelData(), cache.get ("button_gate_in_off_png").getPixelData());
}

} // namespace
