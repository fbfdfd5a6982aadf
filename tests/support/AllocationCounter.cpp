/*
 * Replaces the global allocation functions so that requests can be tallied per thread while a
 * counter object is alive. Unless a sanitizer owns malloc, plain operator new reaches the malloc
 * defined here, which notes the call and forwards to glibc. The tally is never reset: a counter
 * reports the growth since its construction, so counters can nest.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define SELVANE_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define SELVANE_SANITIZER_OWNS_MALLOC 1
 #endif
#endif

namespace
{
// Plain thread-locals of trivial type: touching them never allocates.
thread_local bool counting = false;
thread_local std::int64_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

namespace selvane::test
{

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocations), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    // Restoring the earlier value, not false, keeps an enclosing counter running after an inner
    // one ends.
    counting = wasCounting;
}

std::int64_t ScopedAllocationCounter::count() const noexcept
{
    // Reads the calling thread's tally, so call it on the thread that built the counter.
    return allocations - startCount;
}

bool mallocIsCounted() noexcept
{
#if SELVANE_SANITIZER_OWNS_MALLOC
    return false;
#else
    return true;
#endif
}

} // namespace selvane::test

//==============================================================================
#if ! SELVANE_SANITIZER_OWNS_MALLOC
extern "C"
{
// glibc's own entry points: calling std::malloc from the replacement below would recurse without
// end.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);

void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}
}
#endif

namespace
{
void* allocateOrThrow (std::size_t size)
{
   #if SELVANE_SANITIZER_OWNS_MALLOC
    noteAllocation(); // otherwise the counted malloc below notes it
   #endif

    // malloc(0) may return null, which would pass for failure here, so zero becomes one byte.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    // aligned_alloc is not replaced above, so the request is noted here in either build.
    noteAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment: 20 bytes at 16 gives 35 / 16 * 16 = 32, and 0
    // bytes gives 16.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (auto* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size); } catch (...) { return nullptr; }
}
// free takes memory from both malloc and aligned_alloc, so every delete form can share it.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
