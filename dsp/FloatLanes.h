#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace slvx4820::dsp::lanes
{

//==============================================================================
/** Four floats worked on as one (SSE2, which every x86-64 CPU has). The signal modules put the
    two channels of a stereo pair, or a few independent filter states, side by side in one.

    Every lane goes through exactly the operations the scalar code would do, in the same order,
    so each lane's result is the same float; the helpers below keep std::min, std::max and
    std::clamp's choice of operand.
*/
using Floats = float __attribute__ ((vector_size (16)));
using Mask = std::int32_t __attribute__ ((vector_size (16)));

inline Floats splat (float x) noexcept { return Floats { x, x, x, x }; }

inline Floats load (const float* source) noexcept
{
    Floats lanes;
    std::memcpy (&lanes, source, sizeof (lanes));
    return lanes;
}

inline void store (float* destination, Floats lanes) noexcept { std::memcpy (destination, &lanes, sizeof (lanes)); }

/** mask ? a : b, lane by lane (a mask lane is all ones or all zeros, as comparisons give). */
inline Floats select (Mask mask, Floats a, Floats b) noexcept
{
    return (Floats) (((Mask) a & mask) | ((Mask) b & ~mask));
}

inline Floats abs (Floats x) noexcept { return (Floats) ((Mask) x & std::numeric_limits<std::int32_t>::max()); }

/** std::max (a, b) per lane: a unless a < b. */
inline Floats max (Floats a, Floats b) noexcept { return select (a < b, b, a); }

/** std::min (a, b) per lane: a unless b < a. */
inline Floats min (Floats a, Floats b) noexcept { return select (b < a, b, a); }

/** std::clamp (x, low, high) per lane. */
inline Floats clamp (Floats x, Floats low, Floats high) noexcept
{
    return select (x < low, low, select (high < x, high, x));
}

/** Lanes that hold a finite value (false for infinities and NaN). */
inline Mask isFinite (Floats x) noexcept { return abs (x) <= splat (std::numeric_limits<float>::max()); }

/** True when any lane of the mask is set. */
inline bool any (Mask mask) noexcept { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

} // namespace slvx4820::dsp::lanes
