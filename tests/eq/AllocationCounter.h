#pragma once

#include <cstddef>

namespace slvx4820::test
{

/** The number of global operator new calls made by this test binary so far (any thread). */
std::size_t getAllocationCount() noexcept;

} // namespace slvx4820::test
