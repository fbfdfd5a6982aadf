/*
 * Replaces the program's global new and delete with malloc and free, and counts the allocations
 * that pass through them between start() and stop(). The flag and the counter are global atomics,
 * so allocations from every thread are counted together.
 */
#include "RackTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void* allocate (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);

    // malloc may return null for size zero, which would wrongly end in bad_alloc here.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace rack_test
{
void AllocationCounter::start()
{
    allocations.store (0);
    counting.store (true);
}

long AllocationCounter::stop()
{
    counting.store (false);
    return allocations.load();
}
} // namespace rack_test
