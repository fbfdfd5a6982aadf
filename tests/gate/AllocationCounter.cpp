/*
 * Replaces the global operator new and delete so that a test can count heap allocations. Plain and
 * array forms go through allocate, aligned ones through allocateAligned; both raise a per-thread
 * count while that thread's flag is set. ScopedAllocationCounter sets the flag and reports how far
 * the count has moved since it was created.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingAllocations = false;
thread_local std::size_t allocationCount = 0;

void* allocate (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;

    // malloc may return null for a size of 0, which would be taken for a failure here, so one byte
    // is requested.
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations)
        ++allocationCount;

    const auto align = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment: 20 bytes at 16 give (20 + 15) / 16 * 16 = 32.
    const auto rounded = (size + align - 1) / align * align;

    if (auto* memory = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return memory;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::align_val_t) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t, std::align_val_t) noexcept { std::free (memory); }

namespace selvane::test
{

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : countAtStart (allocationCount), wasCounting (countingAllocations)
{
    countingAllocations = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    // Putting the old flag back, rather than clearing it, lets an enclosing counter go on counting
    // after a nested one ends.
    countingAllocations = wasCounting;
}

std::size_t ScopedAllocationCounter::getCount() const noexcept
{
    return allocationCount - countAtStart;
}

} // namespace selvane::test
