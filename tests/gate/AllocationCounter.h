#pragma once

#include <cstddef>

namespace selvane::test
{

/** Counts the heap allocations made by the current thread while an instance is alive.
    The test binary replaces the global operator new to feed it.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** Allocations counted so far. */
    std::size_t getCount() const noexcept;

private:
    std::size_t countAtStart = 0;
    bool wasCounting = false;
};

} // namespace selvane::test
