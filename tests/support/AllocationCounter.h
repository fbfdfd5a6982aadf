#pragma once

#include <cstdint>

namespace selvane::test
{

/** Counts heap allocations made by the current thread while it is alive: operator new in all
    its forms and, where no sanitizer owns malloc, malloc/calloc/realloc too. Used to prove
    that audio-thread code allocates nothing. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    std::int64_t count() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::int64_t startCount = 0;
    bool wasCounting = false;
};

/** True when malloc itself is counted (false in sanitizer builds, which own malloc). */
bool mallocIsCounted() noexcept;

} // namespace selvane::test
