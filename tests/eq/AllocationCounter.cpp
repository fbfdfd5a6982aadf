/*
 * Counts heap allocations by replacing the global new and delete operators. The throwing forms of
 * new call allocate or allocateAligned, which add to one atomic counter shared by all threads, and
 * the nothrow forms wrap allocate and turn its exception into null. The count never goes down on
 * delete, so a test reads it before and after a stretch of code and compares the two.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Replaces the global allocation functions of this test binary so that a test can count the
// allocations made between two points.

namespace
{
    // Constant-initialised, so it is ready even for allocations made by other static initialisers.
    std::atomic<std::size_t> allocationCount { 0 };

    void* allocate (std::size_t size)
    {
        allocationCount.fetch_add (1, std::memory_order_relaxed);

        // malloc (0) may return null, which would be mistaken for running out of memory, so one
        // byte is requested instead.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        allocationCount.fetch_add (1, std::memory_order_relaxed);
        const auto a = static_cast<std::size_t> (alignment);

        // The size is rounded up to a multiple of the alignment: 100 bytes at alignment 64 become
        // 128.
        if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
            return p;

        throw std::bad_alloc();
    }
} // namespace

std::size_t slvx4820::test::getAllocationCount() noexcept
{
    return allocationCount.load (std::memory_order_relaxed);
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// free takes memory from both malloc and aligned_alloc, so the size and alignment arguments below
// can be ignored.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
