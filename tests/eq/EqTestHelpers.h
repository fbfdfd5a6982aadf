#pragma once

#include "dsp/FilterDesign.h"
#include "dsp/MusicalEq.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace slvx4820::dsp::test
{

/** A section's response evaluated directly on the unit circle, independent of the design
    code's own magnitude formula.
*/
inline std::complex<double> responseAt (const BiquadCoefficients& c, double sampleRate, double frequencyHz)
{
    const auto z1 = std::polar (1.0, -2.0 * std::numbers::pi * frequencyHz / sampleRate);
    const auto z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

inline double levelDb (const BiquadCoefficients& c, double sampleRate, double frequencyHz)
{
    return 20.0 * std::log10 (std::abs (responseAt (c, sampleRate, frequencyHz)));
}

/** Both roots of 1 + c1 z^-1 + c2 z^-2 strictly inside the unit circle (stability triangle). */
inline bool rootsInsideUnitCircle (double c1, double c2)
{
    return std::isfinite (c1) && std::isfinite (c2) && std::abs (c2) < 1.0 && std::abs (c1) < 1.0 + c2;
}

inline bool isStable (const BiquadCoefficients& c)
{
    return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && rootsInsideUnitCircle (c.a1, c.a2);
}

/** Stable with its zeros inside (or on) the unit circle too, so that its inverse is stable. */
inline bool isMinimumPhase (const BiquadCoefficients& c)
{
    return isStable (c) && c.b0 != 0.0 && std::abs (c.b2 / c.b0) <= 1.0 + 1.0e-12
        && std::abs (c.b1 / c.b0) <= 1.0 + c.b2 / c.b0 + 1.0e-12;
}

inline MusicalEqParameters makeParameters (MusicalEqMode mode,
                                           std::array<float, 4> gainsDb,
                                           std::array<float, 4> frequenciesHz = { 70.0f, 470.0f, 2700.0f, 10000.0f },
                                           std::array<float, 4> qScales = { 1.0f, 1.0f, 1.0f, 1.0f })
{
    MusicalEqParameters p;
    p.mode = mode;
    for (size_t i = 0; i < 4; ++i)
        p.bands[i] = { gainsDb[i], frequenciesHz[i], qScales[i] };
    return p;
}

inline const char* modeName (MusicalEqMode mode)
{
    switch (mode)
    {
        case MusicalEqMode::NOBLE: return "NOBLE";
        case MusicalEqMode::CONSOLE: return "CONSOLE";
        case MusicalEqMode::PURE: return "PURE";
    }
    return "other";
}

inline constexpr std::array<MusicalEqMode, 3> allModes { MusicalEqMode::NOBLE, MusicalEqMode::CONSOLE, MusicalEqMode::PURE };

} // namespace slvx4820::dsp::test
