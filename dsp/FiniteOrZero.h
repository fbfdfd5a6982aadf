#pragma once

#include <cmath>
#include <limits>

namespace slvx4820::dsp
{

/** A non-finite sample (NaN or infinite) as 0, any other as it is. Written as one range test on
    the magnitude rather than std::isfinite, so that loops over samples run four at a time. */
inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}

} // namespace slvx4820::dsp
