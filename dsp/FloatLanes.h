#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// The vectors the signal modules work on, one name per shape (Floats, Floats2, Floats8, Doubles,
// Doubles4), their masks and the helpers that go with them: the modules spell none of their own.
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

/** std::max (a, b) per lane: a unless a < b. Written as the comparison and choice themselves,
    which compilers turn into one maxps (b, a), exactly this, NaN included. */
inline Floats max (Floats a, Floats b) noexcept { return a < b ? b : a; }

/** std::min (a, b) per lane: a unless b < a (one minps (b, a)). */
inline Floats min (Floats a, Floats b) noexcept { return b < a ? b : a; }

/** std::clamp (x, low, high) per lane, low at most high as std::clamp asks. Then x below low is
    below high too, so taking the min with high first and the max with low after gives the same
    lane, NaN included, in two instructions. */
inline Floats clamp (Floats x, Floats low, Floats high) noexcept { return max (min (x, high), low); }

/** Lanes that hold a finite value (false for infinities and NaN). */
inline Mask isFinite (Floats x) noexcept { return abs (x) <= splat (std::numeric_limits<float>::max()); }

/** True when any lane of the mask is set. */
inline bool any (Mask mask) noexcept { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

/** Two floats side by side: a stereo frame, for code that works on both channels at once and
    widens them to Doubles for its arithmetic. */
using Floats2 = float __attribute__ ((vector_size (8)));

/** Eight floats worked on as one (AVX): only for code built for AVX, chosen where the CPU has it,
    and only inside a function (never passed or returned, see Doubles4). */
using Floats8 = float __attribute__ ((vector_size (32)));

//==============================================================================
/** Two doubles side by side, for the few steps that need more than a float's precision. */
using Doubles = double __attribute__ ((vector_size (16)));
using DoubleBits = std::uint64_t __attribute__ ((vector_size (16)));
using DoubleMask = std::int64_t __attribute__ ((vector_size (16))); // as comparisons of Doubles give

/** Four doubles side by side, where a step is worth working on four values at once (one
    instruction each where the CPU has AVX, two SSE2 halves elsewhere). The helpers that take or
    give them are always inlined: none passes one between code built with AVX and code built
    without it, where the two would pass it differently (the signal library and what links it
    turn off the compilers' note about that). */
using Doubles4 = double __attribute__ ((vector_size (32)));
using DoubleBits4 = std::uint64_t __attribute__ ((vector_size (32)));
using DoubleMask4 = std::int64_t __attribute__ ((vector_size (32))); // as comparisons of Doubles4 give

/** The bits of a vector of two or four doubles. */
template <typename DoubleVector>
using BitsOf = std::conditional_t<sizeof (DoubleVector) == sizeof (DoubleBits), DoubleBits, DoubleBits4>;

/** Lanes that hold a finite value (false for infinities and NaN). */
inline DoubleMask isFinite (Doubles x) noexcept
{
    return (Doubles) ((DoubleBits) x & std::numeric_limits<std::int64_t>::max()) <= std::numeric_limits<double>::max();
}

inline Doubles splat (double x) noexcept { return Doubles { x, x }; }

/** mask ? a : b, lane by lane, as the vector conditional: one blend where the CPU has one, three
    logic steps elsewhere. */
inline Doubles select (DoubleMask mask, Doubles a, Doubles b) noexcept { return mask ? a : b; }

/** std::max (a, b) per lane: a unless a < b (maxpd (b, a), exactly this, NaN included). */
inline Doubles max (Doubles a, Doubles b) noexcept
{
#if defined(__SSE2__)
    return (Doubles) _mm_max_pd ((__m128d) b, (__m128d) a);
#else
    return select (a < b, b, a);
#endif
}

/** std::min (a, b) per lane: a unless b < a (minpd (b, a)). */
inline Doubles min (Doubles a, Doubles b) noexcept
{
#if defined(__SSE2__)
    return (Doubles) _mm_min_pd ((__m128d) b, (__m128d) a);
#else
    return select (b < a, b, a);
#endif
}

inline Doubles abs (Doubles x) noexcept { return (Doubles) ((DoubleMask) x & ~(DoubleMask) splat (-0.0)); }

/** std::sqrt per lane (one sqrtpd; the library call would be one lane at a time). */
inline Doubles sqrt (Doubles x) noexcept
{
#if defined(__SSE2__)
    return (Doubles) _mm_sqrt_pd ((__m128d) x);
#else
    return Doubles { std::sqrt (x[0]), std::sqrt (x[1]) };
#endif
}

/** x where it is 0 or more and finite, else 0, lane by lane. (Written with SSE2 intrinsics: the
    vector-extension form compiles to a long scalar sequence.) */
inline Doubles finiteNonNegativeOrZero (Doubles x) noexcept
{
#if defined(__SSE2__)
    const auto v = (__m128d) x;
    const auto usable = _mm_and_pd (_mm_cmpge_pd (v, _mm_setzero_pd()),
                                    _mm_cmple_pd (v, _mm_set1_pd (std::numeric_limits<double>::max())));
    return (Doubles) _mm_and_pd (usable, v);
#else
    const auto usable = (x >= 0.0) & (x <= std::numeric_limits<double>::max());
    return (Doubles) ((DoubleMask) x & usable);
#endif
}

//==============================================================================
/** std::max (a, b) of one float or double, without a branch: maxss or maxsd (b, a) is exactly
    std::max, where the compiler may branch on the comparison instead, and a branch on which of two
    signals is louder is guessed wrong half the time. */
template <typename FloatType>
inline FloatType maxWithoutBranch (FloatType a, FloatType b) noexcept
{
#if defined(__SSE2__)
    if constexpr (std::is_same_v<FloatType, double>)
        return _mm_cvtsd_f64 (_mm_max_sd (_mm_set_sd (b), _mm_set_sd (a)));
    else
        return _mm_cvtss_f32 (_mm_max_ss (_mm_set_ss (b), _mm_set_ss (a)));
#else
    return std::max (a, b);
#endif
}

/** e^y = powerOfTwo (1 + rest), lane by lane, for |y| below 700: y = k ln 2 + r with |r| <= ln 2 / 2,
    powerOfTwo = 2^k exactly and rest = expm1 (r) from its series to r^11 (remainder below 1e-14
    of it). Kept apart so that expm1 (y) = powerOfTwo rest + powerOfTwo - 1 loses nothing near 0.
    For Doubles, or for any other vector of doubles (four where a caller has that many). */
template <typename DoubleVector>
struct ExponentialParts
{
    DoubleVector powerOfTwo, rest;
};

template <typename DoubleVector>
[[gnu::always_inline]] inline ExponentialParts<DoubleVector> exponentialParts (DoubleVector y) noexcept
{
    using Bits = BitsOf<DoubleVector>;

    // Adding 1.5 2^52 rounds y / ln 2 to a whole k and leaves k in the low bits.
    constexpr auto shift = 0x1.8p52;
    const auto shifted = y * 1.4426950408889634 + shift;
    const auto k = shifted - shift;
    const auto r = (y - k * 0.6931471803691238) - k * 1.9082149292705877e-10; // ln 2 in two parts

    // The series 1 + r/2 + r^2/6 + ... + r^10/11! in pairs and powers of r (Estrin's scheme): its
    // steps run side by side rather than one after the other, which shortens the wait in the
    // short loops that call it (the VCA's gains, the drive and TUBE curves).
    const auto r2 = r * r;
    const auto r4 = r2 * r2;
    const auto r8 = r4 * r4;
    const auto p01 = 1.0 + r * (1.0 / 2.0);
    const auto p23 = 1.0 / 6.0 + r * (1.0 / 24.0);
    const auto p45 = 1.0 / 120.0 + r * (1.0 / 720.0);
    const auto p67 = 1.0 / 5040.0 + r * (1.0 / 40320.0);
    const auto p89 = 1.0 / 362880.0 + r * (1.0 / 3628800.0);
    const auto p0123 = p01 + r2 * p23;
    const auto p4567 = p45 + r2 * p67;
    const auto p8910 = p89 + r2 * (1.0 / 39916800.0);
    const auto series = (p0123 + r4 * p4567) + r8 * p8910;

    return { (DoubleVector) (((Bits) shifted - std::bit_cast<std::uint64_t> (shift) + 1023) << 52), series * r };
}

/** Lanes 0 and 1 of x as doubles. */
inline Doubles firstTwoAsDoubles (Floats x) noexcept { return Doubles { static_cast<double> (x[0]), static_cast<double> (x[1]) }; }

/** x with lanes 0 and 1 replaced by those of d rounded to float. */
inline Floats withFirstTwoRounded (Floats x, Doubles d) noexcept
{
    x[0] = static_cast<float> (d[0]);
    x[1] = static_cast<float> (d[1]);
    return x;
}

/** tanh of each lane in double, for Doubles or Doubles4: with t = |x| (at most 10, where tanh rounds
    to 1 in float), tanh t = e / (e + 2) with e = expm1 (2t), and the sign of x. */
template <typename DoubleVector>
[[gnu::always_inline]] inline DoubleVector tanhInDouble (DoubleVector input) noexcept
{
    using Bits = BitsOf<DoubleVector>;
    const auto magnitude = (DoubleVector) ((Bits) input & std::numeric_limits<std::int64_t>::max());
    const auto t = (DoubleVector) (((Bits) magnitude & (Bits) (magnitude <= 10.0))
                                   | ((Bits) (DoubleVector {} + 10.0) & (Bits) (magnitude > 10.0)));
    const auto parts = exponentialParts (t + t);
    const auto e = parts.powerOfTwo * parts.rest + (parts.powerOfTwo - 1.0);
    const auto result = e / (e + 2.0);
    return (DoubleVector) ((Bits) result | ((Bits) input & std::bit_cast<std::uint64_t> (-0.0)));
}

/** tanh of lanes 0 and 1 in double, each rounded to float (lanes 2 and 3 pass through): the
    drive's curve, which the library evaluates one value per call at about the cost of the rest of
    the curve. The result is tanh correctly rounded to float (the library's tanhf can be two steps
    off); NaN stays NaN. */
inline Floats tanhOfFirstTwo (Floats x) noexcept
{
    return select (x == x, withFirstTwoRounded (x, tanhInDouble (firstTwoAsDoubles (x))), x);
}

/** tanhOfFirstTwo for all four lanes: one step each where the CPU has AVX. */
inline Floats tanhOfFour (Floats x) noexcept
{
    return select (x == x, __builtin_convertvector (tanhInDouble (__builtin_convertvector (x, Doubles4)), Floats), x);
}

/** e^x of four lanes (|x| below 700) in double, each rounded to float: one step each where the
    CPU has AVX. Correctly rounded but for the rarest ties, where the library's expf is within half
    a step and a little. */
inline Floats expOfFour (Floats x) noexcept
{
    const auto parts = exponentialParts (__builtin_convertvector (x, Doubles4));
    return __builtin_convertvector (parts.powerOfTwo * (1.0 + parts.rest), Floats);
}

} // namespace slvx4820::dsp::lanes
