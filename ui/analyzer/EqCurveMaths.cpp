/*
 * Computes what the EQ analyzer draws and how far a dragged handle changes its gain. Curve points
 * lie at equal frequency ratios; at each one the input filter response and the limited EQ response
 * add in dB, while the returned peak covers the EQ part alone. gainForResponse works the other way
 * round and searches for the gain that gives a wanted response. The functions keep no state of
 * their own between calls.
 */
#include "ui/analyzer/EqCurveMaths.h"

#include "dsp/InputFilters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace slvx4820::ui
{

bool nearlyEqualDouble (double a, double b) noexcept
{
    // Infinity equals infinity of the same sign and NaN equals nothing, not even NaN; the
    // subtraction below would turn equal infinities into NaN.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const auto difference = std::abs (a - b);

    return difference <= std::numeric_limits<double>::min()
        || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}

float maxFrequencyForRate (double sampleRate) noexcept
{
    return (float) std::min (0.49 * sampleRate, 20000.0);
}

float curveFrequencyHz (int pointIndex, float maxFrequencyHz) noexcept
{
    // The middle point, 192, has t = 0.5 and lies near 632 Hz for a 20 kHz top; indices past 384
    // stay at the right end.
    const auto t = std::min (1.0f, (float) pointIndex / (float) (curvePointCount - 1));
    return 20.0f * std::pow (maxFrequencyHz / 20.0f, t);
}

float dbRangeForPeak (float peakDb) noexcept
{
    return std::clamp (std::ceil (peakDb / 6.0f) * 6.0f, 18.0f, 72.0f);
}

//==============================================================================
float computeResponseCurves (const CurveSettings& settings, ResponseCurves& curves) noexcept
{
    std::array<float, (size_t) curvePointCount> frequencies {};
    std::array<float, (size_t) curvePointCount> filterPart {};
    std::array<float, (size_t) curvePointCount> eqPart {};

    for (int i = 0; i < curvePointCount; ++i)
        frequencies[(size_t) i] = curveFrequencyHz (i, settings.maxFrequencyHz);

    if (! settings.globalBypass)
        for (size_t i = 0; i < frequencies.size(); ++i)
            filterPart[i] = dsp::InputFilters::evaluateResponseDb (settings.hpfHz, settings.lpfHz, settings.slope18,
                                                                   settings.sampleRate, frequencies[i]);

    float peak = 18.0f;

    for (int mode = 0; mode < eqCharacterCount; ++mode)
    {
        if (mode != settings.currentMode && ! settings.compare)
            continue;

        auto eq = settings.eq;
        eq.mode = (dsp::MusicalEqMode) mode;
        dsp::MusicalEq::evaluateCombinedResponseDb (eq, settings.sampleRate, frequencies, eqPart);

        auto& curve = curves[(size_t) mode];

        for (size_t i = 0; i < curve.size(); ++i)
        {
            // Replaced before the sum, since NaN would pass through std::clamp into the curve. The
            // limit holds for the EQ part only, so the filter part can still pull the sum below
            // -72 dB.
            const auto v = std::isfinite (eqPart[i]) ? std::clamp (eqPart[i], -72.0f, 72.0f) : 0.0f;
            curve[i] = filterPart[i] + v;
            peak = std::max (peak, std::abs (v));
        }
    }

    return peak;
}

//==============================================================================
float gainForResponse (const dsp::MusicalEqParameters& parameters, size_t band, float deltaDb,
                       double sampleRate, float maxFrequencyHz,
                       float rangeStart, float rangeEnd) noexcept
{
    band = std::min (band, parameters.bands.size() - 1);

    auto trial = parameters;
    auto& amount = trial.bands[band].amountDb;
    const auto a0 = amount;
    const auto frequency = std::min (maxFrequencyHz, parameters.bands[band].frequencyHz);

    if (std::abs (deltaDb) < 1.0e-6f)
        return a0;

    const auto responseAt = [&] (float gainDb)
    {
        amount = gainDb;
        return dsp::MusicalEq::evaluateCombinedResponseDb (trial, sampleRate, frequency);
    };

    const auto base = responseAt (a0);
    const auto target = base + deltaDb;
    // From 2 dB with deltaDb 3 and a range of -12..12, the end 14 is cut to 12, and the scan
    // covers 10 dB in 24 steps.
    const auto span = std::clamp (a0 + 4.0f * deltaDb, rangeStart, rangeEnd) - a0;

    auto previousAmount = a0;
    auto previousResponse = base;

    for (int i = 1; i <= 24; ++i)
    {
        const auto a = a0 + (float) i * span / 24.0f;
        const auto r = responseAt (a);
        const auto bracketed = std::min (previousResponse, r) <= target && target <= std::max (previousResponse, r);

        if (bracketed && std::abs (r - previousResponse) > 1.0e-7f)
        {
            const bool rising = r > previousResponse;
            const bool ascending = a > previousAmount;
            auto lo = std::min (previousAmount, a);
            auto hi = std::max (previousAmount, a);

            for (int step = 0; step < 12; ++step)
            {
                const auto mid = (lo + hi) / 2.0f;
                const auto rMid = responseAt (mid);

                // The chained != is an exclusive-or of three. When rising equals ascending, the
                // response grows with gain, so a target above rMid lifts lo; when they differ it
                // falls with gain, and hi comes down instead.
                if ((target > rMid) != rising != ascending)
                    lo = mid;
                else
                    hi = mid;
            }

            return (lo + hi) / 2.0f;
        }

        previousAmount = a;
        previousResponse = r;
    }

    // A band at rangeEnd asked for more has a span of 0, finds no bracket and stays at rangeEnd
    // through the clamp.
    const bool isShelf = band == 0 || band == 3;
    return std::clamp (a0 + deltaDb * (isShelf ? 2.0f : 1.0f), rangeStart, rangeEnd);
}

} // namespace slvx4820::ui
