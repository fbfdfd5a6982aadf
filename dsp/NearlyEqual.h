#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace slvx4820::dsp
{

/** The project's one rule for "approximately equal" floats, used wherever a new target or value
    that does not really differ must be ignored (smoothers, ramps, gestures).

    Two finite values are equal when their difference is at most the smallest normal float, or
    at most one float epsilon times the larger magnitude. A non-finite value equals only an
    identical value (inf == inf, never NaN).

    JUCE 7's juce::approximatelyEqual compares against a signed maximum and has no absolute
    floor, so it is not used for this.
*/
template <typename FloatType>
constexpr bool nearlyEqual (FloatType a, FloatType b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const auto difference = std::abs (a - b);
    const auto largerMagnitude = std::max (std::abs (a), std::abs (b));

    return difference <= static_cast<FloatType> (std::numeric_limits<float>::min())
        || difference <= static_cast<FloatType> (std::numeric_limits<float>::epsilon()) * largerMagnitude;
}

} // namespace slvx4820::dsp
