#pragma once

// Internal to CompressorRack: the detectors' arithmetic that keeps no state. The dB reading of a
// level, the soft knee, the FET curves over the ratio and the TUBE static curve (one value, or four
// at once).

#include "dsp/CompressorRackEngines.h"
#include "dsp/FloatLanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace slvx4820::dsp::rackdetail
{

/** A soft knee of width kneeWidthDb around 0 dB of overshoot; curvature is 0.5 / kneeWidthDb
    (worked out once where the width rests: the detectors' divider is their busiest unit). */
inline double kneeDb (double overshootDb, double kneeWidthDb, double curvature) noexcept
{
    if (kneeWidthDb <= 1.0e-4)
        return std::max (overshootDb, 0.0);

    const auto half = 0.5 * kneeWidthDb;

    if (overshootDb <= -half)
        return 0.0;

    if (overshootDb >= half)
        return overshootDb;

    const auto x = overshootDb + half;
    return x * x * curvature;
}

/** Interpolates a per-ratio value between five anchors (ratios 1, 4, 8, 12, 20) along smoothstep
    segments; constant above 20. */
inline double ratioCurve (double ratio, const std::array<double, 5>& values) noexcept
{
    static constexpr std::array<double, 5> ratios { 1.0, 4.0, 8.0, 12.0, 20.0 };

    ratio = finiteOr (ratio, 1.0);

    for (size_t i = 1; i < ratios.size(); ++i)
    {
        if (ratio <= ratios[i])
        {
            const auto f = (ratio - ratios[i - 1]) / (ratios[i] - ratios[i - 1]);
            return values[i - 1] + (values[i] - values[i - 1]) * smoothstep (f);
        }
    }

    return values.back();
}

inline double fetKneeWidthDb (double ratio) noexcept
{
    return ratioCurve (ratio, { 4.0, 3.2, 2.6, 2.1, 1.5 });
}

inline double fetReleaseScale (double ratio) noexcept
{
    return ratioCurve (ratio, { 0.96, 1.0, 1.05, 1.12, 1.22 });
}

/** The threshold all three gain computers use. */
inline double usableThresholdDb (double thresholdDb) noexcept
{
    return std::clamp (finiteOr (thresholdDb, -18.0), -120.0, 24.0);
}

/** The TUBE gain computer's threshold, from any value. */
inline float tubeThresholdDb (float thresholdDb) noexcept
{
    return std::clamp (finiteOr (thresholdDb, -18.0f), -120.0f, 24.0f);
}

/** The TUBE gain computer's ratio term (ratio - 1, from a ratio limited to 1.2..20), from any
    ratio. */
inline float tubeRatioTerm (float ratio) noexcept
{
    ratio = finiteOr (ratio, 3.0f);
    return ratio < 1.2f ? 0.200000048f : std::min (ratio, 20.0f) - 1.0f;
}

/** The TUBE static curve for a usable threshold and ratio term (see tubeGainReductionDb). */
inline float tubeStaticReductionDb (float levelDb, float threshold, float ratioTerm, float limitDb) noexcept
{
    if (levelDb <= -119.0f)
        return 0.0f;

    const auto overshoot = static_cast<float> (kneeDb (static_cast<double> (levelDb - threshold), 6.0, 0.5 / 6.0));

    // Below the knee the curve below gives exactly 0 (its effective ratio is exactly 1 there).
    if (overshoot == 0.0f)
        return 0.0f;

    auto e = overshoot * (1.0f / 9.0f);

    if (! std::isfinite (e) || e < 0.0f)
        e = 0.0f;

    // The effective ratio rises from 1 towards the set ratio as the overshoot grows.
    const auto p = onePoleCoefficient (e);
    const auto result = overshoot * (1.0f - 1.0f / (1.0f + ratioTerm * (1.0f - p)));
    return std::isfinite (result) ? std::clamp (result, 0.0f, std::max (limitDb, 0.0f)) : 0.0f;
}

/** tubeStaticReductionDb of four levels at once (limit 30 dB), each lane through the steps of the
    scalar form (bit for bit where no multiply-adds are fused) and picked without branches:
    levels near the threshold cross the knee's edges at random, and the two divisions go four at
    a time. */
inline lanes::Floats tubeStaticReductionsDb (lanes::Floats levelDb, lanes::Floats threshold,
                                             lanes::Floats ratioTerm) noexcept
{
    using lanes::Floats;
    using lanes::Doubles4;
    const auto zero = Floats {};

    // kneeDb (levelDb - threshold, 6, 1/12) in double.
    const auto difference = __builtin_convertvector (levelDb - threshold, Doubles4);
    const auto shifted = difference + 3.0;
    const auto withinOrAbove = difference >= 3.0 ? difference : shifted * shifted * (0.5 / 6.0);
    const auto overshoot = __builtin_convertvector (difference <= -3.0 ? Doubles4 {} : withinOrAbove, Floats);

    // onePoleCoefficient (e) of e = overshoot / 9 (0 where that is not finite or below 0).
    auto e = overshoot * (1.0f / 9.0f);
    e = lanes::isFinite (e) & ~(e < 0.0f) ? e : zero;
    const auto e2 = e * e;
    const auto e3 = e2 * e;
    const auto numerator = 120.0f - 60.0f * e + 12.0f * e2 - e3;
    const auto denominator = lanes::max (120.0f + 60.0f * e + 12.0f * e2 + e3, lanes::splat (1.0e-6f));
    const auto r = numerator / denominator;
    const auto p = e >= 6.0f ? zero : (r < 0.0f ? zero : lanes::min (r, lanes::splat (1.0f)));

    const auto result = overshoot * (1.0f - 1.0f / (1.0f + ratioTerm * (1.0f - p)));
    const auto usable = lanes::isFinite (result) ? lanes::clamp (result, zero, lanes::splat (30.0f)) : zero;
    return ((levelDb <= -119.0f) | (overshoot == 0.0f)) ? zero : usable;
}

/** Levels in dB of count linear detector values (count a multiple of 4): 20 log10 (x) with a
    floor of -120 dB, or silentDb where x is not above 1e-6 or not finite. The reading is a float
    log2 (it needs no more precision than that, only the detector states do): the mantissa is
    folded into sqrt(1/2)..sqrt(2) and its logarithm summed as 2 atanh ((m - 1) / (m + 1)) in
    double, whose error (below 1e-13) vanishes in the rounding to float. That is the library's
    log2f within its own rounding error, inline and four lanes at a time (one instruction each
    where the CPU has AVX2, two SSE2 halves elsewhere; the same IEEE operations per lane). */
inline void levelsDb (const double* linear, double* result, int count, double silentDb) noexcept
{
    using lanes::DoubleMask4;
    using lanes::Doubles4;
    using lanes::Floats;
    using lanes::Mask;
    constexpr Doubles4 ones { 1.0, 1.0, 1.0, 1.0 }, halves { 0.5, 0.5, 0.5, 0.5 };
    constexpr Doubles4 floorDb { -120.0, -120.0, -120.0, -120.0 };

    for (int first = 0; first + 3 < count; first += 4)
    {
        Doubles4 values;
        std::memcpy (&values, linear + first, sizeof (values));

        // The float of each value, or 1.0f where the value is not above 1e-6 or its float is
        // not finite (those lanes are replaced below).
        const auto bits = (Mask) __builtin_convertvector (values, Floats);
        const auto infiniteOrNaN = (bits & 0x7f800000) == 0x7f800000;
        const auto usable = __builtin_convertvector (values > 1.0e-6, Mask) & ~infiniteOrNaN;
        const auto chosen = (usable & bits) | (~usable & 0x3f800000);

        // Halved above sqrt(2) (exactly), chosen without a branch: the levels fall either side.
        const auto mantissa = __builtin_convertvector ((Floats) ((chosen & 0x007fffff) | 0x3f800000), Doubles4);
        const auto fold = mantissa > 1.4142135623730951;
        const auto exponents =
            __builtin_convertvector ((chosen >> 23) - 127, Doubles4) + (Doubles4) (fold & (DoubleMask4) ones);
        const auto mantissas = mantissa * (Doubles4) ((fold & (DoubleMask4) halves) | (~fold & (DoubleMask4) ones));

        const auto t = (mantissas - 1.0) / (mantissas + 1.0);
        const auto t2 = t * t;
        const auto t4 = t2 * t2;
        const auto series = (1.0 + t2 * (1.0 / 3.0)) + t4 * ((1.0 / 5.0 + t2 * (1.0 / 7.0))
                          + t4 * ((1.0 / 9.0 + t2 * (1.0 / 11.0)) + t4 * (1.0 / 13.0 + t2 * (1.0 / 15.0))));
        constexpr auto twoOverLn2 = 2.8853900817779268; // 2 / ln (2)
        const auto log2x = exponents + twoOverLn2 * t * series;
        const auto db = 6.020599913279624 * __builtin_convertvector (__builtin_convertvector (log2x, Floats), Doubles4);
        const auto belowFloor = db < -120.0;
        // std::max (db, -120)
        const auto floored = (Doubles4) ((belowFloor & (DoubleMask4) floorDb) | (~belowFloor & (DoubleMask4) db));

        // Most readings are usable, and then go out four at a time.
        if ((usable[0] & usable[1] & usable[2] & usable[3]) != 0)
        {
            std::memcpy (result + first, &floored, sizeof (floored));
            continue;
        }

        for (int lane = 0; lane < 4; ++lane)
        {
            const auto value = linear[first + lane];

            if (usable[lane] != 0)
                result[first + lane] = floored[lane];
            else if (value > 1.0e-6 && std::isfinite (value)) // beyond a float's range
                result[first + lane] =
                    std::max (6.020599913279624 * static_cast<double> (std::log2 (static_cast<float> (value))), -120.0);
            else
                result[first + lane] = silentDb;
        }
    }
}

} // namespace slvx4820::dsp::rackdetail
