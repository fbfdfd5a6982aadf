/*
 * Turns a bell or shelf setting into the five coefficients of a biquad section and computes a
 * section's level in dB at a frequency. The matched designs go through one shared step that limits
 * the settings, asks a core for a cut and inverts that cut when a boost is wanted. The cores take
 * their poles from the analog prototype, then choose the numerator through its squared magnitude,
 * which is linear in three terms, and factor it back into coefficients at the end. Settings
 * without a usable design give default coefficients instead of an error. Nothing is kept between
 * calls, so results depend on the arguments alone.
 */
#include "dsp/FilterDesign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace slvx4820::dsp
{

namespace
{
    constexpr double pi = std::numbers::pi;
    // Gains closer to 0 dB than this skip the design and return default coefficients, so a core
    // called through designMatched does not see a gain of exactly 0.
    constexpr double silentGainDb = 1.0e-7;
    constexpr double lowestDesignFrequencyHz = 5.0;
    constexpr double fallbackFrequencyHz = 1000.0;
    // The same limit appears in makePrimary as a literal, 10^(-36/40) = 0.12589; change both
    // together.
    constexpr double designGainLimitDb = 36.0;

    // Stands for "no real numerator exists"; callers look at valid before they use the
    // coefficients.
    constexpr MatchedCoreResult invalidCore {};

    bool isFinite (const BiquadCoefficients& c) noexcept
    {
        return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2)
            && std::isfinite (c.a1) && std::isfinite (c.a2);
    }

    BiquadCoefficients finiteOrIdentity (const BiquadCoefficients& c) noexcept
    {
        return isFinite (c) ? c : BiquadCoefficients {};
    }

    //==============================================================================
    struct Poles
    {
        double a1, a2;
    };

    // Impulse invariance of an analog pole pair with damping zeta and natural frequency omega.
    Poles getMatchedPoles (double zeta, double omega) noexcept
    {
        // The analog poles map through z = exp(s / sampleRate), with omega in radians per sample.
        // Below a damping of 1 they are a conjugate pair, which gives the cosine; above it two
        // real poles, which gives the cosh. At exactly 1 both forms meet at -2 exp(-omega). For
        // positive zeta and omega a2 stays below 1.
        const auto decay = std::exp (-zeta * omega);
        const auto a1 = zeta <= 1.0 ? -2.0 * decay * std::cos (std::sqrt (std::max (0.0, 1.0 - zeta * zeta)) * omega)
                                    : -2.0 * decay * std::cosh (std::sqrt (zeta * zeta - 1.0) * omega);
        return { a1, std::exp (-2.0 * zeta * omega) };
    }

    struct DenominatorTerms
    {
        // The squared magnitude of 1 + a1 z^-1 + a2 z^-2 is A0 phi0 + A1 phi1 + A2 phi2. A0 is its
        // value at 0 Hz and A1 its value at Nyquist.
        double A0, A1, A2;
    };

    DenominatorTerms getDenominatorTerms (Poles p) noexcept
    {
        const auto sum = 1.0 + p.a1 + p.a2;
        const auto difference = 1.0 - p.a1 + p.a2;
        return { sum * sum, difference * difference, -4.0 * p.a2 };
    }

    struct AngleTerms
    {
        // cos^2(theta/2), sin^2(theta/2) and sin^2(theta): (1, 0, 0) at 0 Hz, (0.5, 0.5, 1) at a
        // quarter of the sample rate and (0, 1, 0) at Nyquist.
        double phi0, phi1, phi2;
    };

    AngleTerms getAngleTerms (double theta) noexcept
    {
        const auto phi1 = getHalfAngleSineSquared (theta);
        const auto phi0 = 1.0 - phi1;
        return { phi0, phi1, 4.0 * phi0 * phi1 };
    }

    double weightedSum (const DenominatorTerms& d, const AngleTerms& t) noexcept
    {
        return d.A0 * t.phi0 + d.A1 * t.phi1 + d.A2 * t.phi2;
    }

    // The minimum-phase numerator whose squared magnitude has the terms B0, B1 (>= 0), B2.
    MatchedCoreResult makeNumerator (double B0, double B1, double B2, Poles poles) noexcept
    {
        // Undoes B0 = (b0 + b1 + b2)^2, B1 = (b0 - b1 + b2)^2, B2 = -4 b0 b2. W is b0 + b2, and
        // the root of W^2 + B2 is b0 - b2. For B0 = 3.0625, B1 = 0.5625, B2 = -1 the roots are
        // 1.75 and 0.75, W is 1.25 and the second root 0.75, so b0 = 1, b1 = 0.5, b2 = 0.25.
        const auto rootB0 = std::sqrt (B0);
        const auto rootB1 = std::sqrt (B1);
        const auto W = 0.5 * (rootB0 + rootB1);

        // A negative sum has no real b0 - b2. A NaN passes this test and comes out marked valid;
        // hasZerosInsideUnitCircle stops it in designMatched.
        if (W * W + B2 < 0.0)
            return invalidCore;

        // Taking the positive root makes b0 the larger of the two outer coefficients, which puts
        // the product of the zeros, b2 / b0, at 1 or less in size.
        const auto b0 = 0.5 * (W + std::sqrt (W * W + B2));
        return { b0, 0.5 * (rootB0 - rootB1), B2 / (-4.0 * b0), poles.a1, poles.a2, true };
    }

    // Jury's test for b0 z^2 + b1 z + b2: both zeros strictly inside the unit circle, so that
    // the section can be inverted into a stable boost.
    bool hasZerosInsideUnitCircle (const MatchedCoreResult& c) noexcept
    {
        // Comparisons with NaN are false, so a numerator spoilt by a NaN gain or q is turned down
        // here as well.
        return c.b0 > 0.0 && std::abs (c.b2) < c.b0 && c.b0 + c.b1 + c.b2 > 0.0 && c.b0 - c.b1 + c.b2 > 0.0;
    }

    //==============================================================================
    // The shared limits and boost-as-inverted-cut rule of the matched designs. The cut is
    // designed in both cases; one whose zeros are not strictly minimum phase is not used, so a
    // boost and the cut of the same size stay exact inverses and both are stable.
    template <typename Core>
    BiquadCoefficients designMatched (double sampleRate, float frequencyHz, float q, float gainDb, Core&& core) noexcept
    {
        if (std::abs (static_cast<double> (gainDb)) < silentGainDb)
            return {};

        auto f = std::isfinite (frequencyHz) ? static_cast<double> (frequencyHz) : fallbackFrequencyHz;
        // The upper limit is applied last, so it wins over the lower one. The cores rely on a
        // frequency above 0 and below Nyquist, because they divide by phi1 or phi0.
        f = std::min (std::max (f, lowestDesignFrequencyHz), upperDesignFrequencyHz (sampleRate));

        const auto clampedQ = std::clamp (static_cast<double> (q), 0.1, 5.0);
        const auto gain = std::clamp (static_cast<double> (gainDb), -designGainLimitDb, designGainLimitDb);

        if (gain >= 0.0)
        {
            // A +6 dB boost asks the core for -6 dB. The inversion below divides by cut.b0 to
            // bring the new denominator's leading coefficient to 1, which is why b0 must be above
            // 0.
            const auto cut = core (f, clampedQ, -gain, sampleRate);

            if (! (cut.valid && hasZerosInsideUnitCircle (cut)))
                return {};

            // The cut's numerator becomes the boost's denominator.
            return finiteOrIdentity ({ 1.0 / cut.b0, cut.a1 / cut.b0, cut.a2 / cut.b0, cut.b1 / cut.b0, cut.b2 / cut.b0 });
        }

        const auto result = core (f, clampedQ, gain, sampleRate);

        if (! (result.valid && hasZerosInsideUnitCircle (result)))
            return {};

        return finiteOrIdentity ({ result.b0, result.b1, result.b2, result.a1, result.a2 });
    }
} // namespace

//==============================================================================
double upperDesignFrequencyHz (double sampleRate) noexcept
{
    // 23520 Hz at a sample rate of 48000. A rate that is not finite or is below 8000 gets the
    // limit that belongs to 44100, 0.49 * 44100 = 21609.
    return std::isfinite (sampleRate) && sampleRate >= 8000.0 ? 0.49 * sampleRate : 21609.0;
}

double getHalfAngleSineSquared (double omega) noexcept
{
    // Equal to (1 - cos(omega)) / 2, but without the subtraction that loses digits when omega is
    // small.
    const auto s = std::sin (0.5 * omega);
    return s * s;
}

// The terms do not depend on frequency, so one call per section serves any number of
// getSectionLevelDb calls. They follow the same identity as getDenominatorTerms, applied to
// numerator and denominator.
SquaredMagnitudeTerms getSquaredMagnitudeTerms (const BiquadCoefficients& c) noexcept
{
    const auto numeratorSum = c.b0 + c.b1 + c.b2;
    const auto numeratorDifference = c.b0 - c.b1 + c.b2;
    const auto denominatorSum = 1.0 + c.a1 + c.a2;
    const auto denominatorDifference = 1.0 - c.a1 + c.a2;

    return { numeratorSum * numeratorSum,
             numeratorDifference * numeratorDifference,
             -4.0 * c.b0 * c.b2,
             denominatorSum * denominatorSum,
             denominatorDifference * denominatorDifference,
             -4.0 * c.a2 };
}

// Expects phi1 from getHalfAngleSineSquared at the wanted angle; the other two angle terms follow
// from it without further trigonometry.
double getSectionLevelDb (const SquaredMagnitudeTerms& t, double phi1) noexcept
{
    const auto phi0 = 1.0 - phi1;
    const auto phi2 = 4.0 * phi0 * phi1;
    const auto numerator = t.n0 * phi0 + t.n1 * phi1 + t.n2 * phi2;
    const auto denominator = t.d0 * phi0 + t.d1 * phi1 + t.d2 * phi2;

    // Stays at 1, read as 0 dB, when the terms are not finite or the denominator is practically
    // zero. Below, rounding that turns the numerator slightly negative is cut off at 0, and the
    // floor of 1e-12 limits the result to -240 dB.
    auto magnitude = 1.0;

    if (std::isfinite (numerator) && std::isfinite (denominator) && denominator > 1.0e-24)
        magnitude = std::sqrt (std::max (0.0, numerator / denominator));

    return 20.0 * std::log10 (std::max (magnitude, 1.0e-12));
}

//==============================================================================
BiquadCoefficients makeBell (double sampleRate, float frequencyHz, float q, float gainDb) noexcept
{
    if (std::abs (static_cast<double> (gainDb)) < silentGainDb)
        return {};

    const auto f = std::isfinite (frequencyHz) ? static_cast<double> (frequencyHz) : fallbackFrequencyHz;
    // The angle is taken at 5 Hz for anything lower, and at just under Nyquist for anything too
    // high, where the sine in alpha would otherwise reach 0 or change sign.
    const auto omega = f < lowestDesignFrequencyHz ? 2.0 * pi * lowestDesignFrequencyHz / sampleRate
                                                   : 2.0 * pi * std::min (f, upperDesignFrequencyHz (sampleRate)) / sampleRate;
    const auto alpha = std::sin (omega) / (2.0 * std::clamp (static_cast<double> (q), 0.1, 5.0));
    // Dividing by 40 makes A the square root of the linear gain: numerator and denominator each
    // carry one factor, alpha * A against alpha / A, and the centre gain is A^2. Negating the gain
    // turns A into 1 / A and so swaps the two polynomials.
    const auto A = std::pow (10.0, std::clamp (static_cast<double> (gainDb), -designGainLimitDb, designGainLimitDb) / 40.0);

    const auto a0 = 1.0 + alpha / A;

    // A NaN q or gain, or a sample rate of 0, shows up in a0 and ends here.
    if (! std::isfinite (a0) || std::abs (a0) <= 1.0e-12)
        return {};

    const auto cosine = std::cos (omega);
    return finiteOrIdentity ({ (1.0 + alpha * A) / a0,
                               -2.0 * cosine / a0,
                               (1.0 - alpha * A) / a0,
                               -2.0 * cosine / a0,
                               (1.0 - alpha / A) / a0 });
}

BiquadCoefficients matchedBellCoefficients (double sampleRate, float frequencyHz, float q, float gainDb) noexcept
{
    // Limits and inversion happen in designMatched, so the core receives a negative gain for
    // boosts too.
    return designMatched (sampleRate, frequencyHz, q, gainDb, [] (double f, double qq, double g, double fs)
                          { return decramp::bellBlend2Core (f, qq, g, fs); });
}

BiquadCoefficients matchedShelfCoefficients (double sampleRate, float frequencyHz, float q, float gainDb, bool highShelf) noexcept
{
    return designMatched (sampleRate, frequencyHz, q, gainDb, [highShelf] (double f, double qq, double g, double fs)
                          { return decramp::shelfMatchedCore2 (highShelf, f, qq, g, fs); });
}

// A bell uses q and ignores slope; the shelves use slope and ignore q.
BiquadCoefficients makePrimary (double sampleRate, FilterShape shape, float frequencyHz, float q, float slope, float gainDb) noexcept
{
    switch (shape)
    {
        case FilterShape::bell:
            return matchedBellCoefficients (sampleRate, frequencyHz, q, gainDb);

        case FilterShape::lowShelf:
        case FilterShape::highShelf:
        {
            if (std::abs (static_cast<double> (gainDb)) < silentGainDb)
                return {};

            const auto gain = static_cast<double> (gainDb);
            // Limits the gain to the range designMatched uses, so that the Q derived here belongs
            // to the gain actually designed.
            const auto A = gain < -designGainLimitDb ? 0.12589254117941673
                                                     : std::pow (10.0, std::min (gain, designGainLimitDb) / 40.0);

            // The cookbook's relation between shelf slope and Q.
            const auto t = static_cast<double> (slope) < 0.1 ? 9.0 : 1.0 / std::min (static_cast<double> (slope), 1.4) - 1.0;
            // A slope of 1 makes t 0 and Q 1 / sqrt(2) = 0.707 at any gain. Slopes above 1 make t
            // negative: at 1.4 (t = -0.286) the sum falls below 0 once the gain passes about 33.4
            // dB either way. The floor then keeps the root real, and the huge Q is limited to 5 in
            // designMatched.
            const auto shelfQ = static_cast<float> (1.0 / std::sqrt (std::max (1.0e-12, t * (A + 1.0 / A) + 2.0)));

            return matchedShelfCoefficients (sampleRate, frequencyHz, shelfQ, gainDb, shape == FilterShape::highShelf);
        }
    }

    // Reached only by a shape value outside the cases above.
    return {};
}

//==============================================================================
namespace decramp
{
    // Solves for a numerator with unity gain at 0 Hz, gain G at the centre and a level slope
    // there, so that the peak sits on the centre frequency.
    MatchedCoreResult vicanekBellCore (double frequencyHz, double q, double gainDb, double sampleRate) noexcept
    {
        const auto omega = 2.0 * pi * std::min (frequencyHz, 0.49 * sampleRate) / sampleRate;
        const auto G = std::pow (10.0, gainDb / 20.0);
        const auto poles = getMatchedPoles (1.0 / (2.0 * std::sqrt (G) * q), omega);
        const auto A = getDenominatorTerms (poles);
        const auto t = getAngleTerms (omega);

        // R1 is the squared numerator magnitude needed at the centre. R2 is the derivative by phi1
        // it needs there: G^2 times the denominator's own derivative, which makes the ratio flat
        // at that point.
        const auto R1 = weightedSum (A, t) * G * G;
        const auto R2 = (A.A1 - A.A0 + 4.0 * (t.phi0 - t.phi1) * A.A2) * G * G;

        const auto B0 = A.A0;
        // Subtracting phi1 times the slope equation from the level equation cancels B1 and leaves
        // B0 + 4 phi1^2 B2.
        const auto B2 = (R1 - R2 * t.phi1 - B0) / (4.0 * t.phi1 * t.phi1);
        const auto B1 = R2 + B0 + 4.0 * (t.phi1 - t.phi0) * B2;

        // B1 is the squared magnitude at Nyquist, so a negative value cannot be realised.
        if (B1 < 0.0)
            return invalidCore;

        return makeNumerator (B0, B1, B2, poles);
    }

    // Returns the squared-magnitude terms B0, B1, B2 in the fields b0, b1, b2, not filter
    // coefficients; they must go through makeNumerator before use.
    MatchedCoreResult bell3PointB (double frequencyHz, double q, double gainDb, double sampleRate) noexcept
    {
        const auto centre = 2.0 * pi * std::min (frequencyHz, 0.49 * sampleRate);
        const auto omega = centre / sampleRate;
        const auto G = std::pow (10.0, gainDb / 20.0);
        const auto r = std::pow (10.0, gainDb / 40.0);
        const auto poles = getMatchedPoles (1.0 / (2.0 * r * q), omega);
        const auto A = getDenominatorTerms (poles);
        const auto t = getAngleTerms (omega);

        const auto B0 = A.A0;

        // The analog prototype's magnitude at the Nyquist frequency.
        const auto nyquist = pi * sampleRate;
        const auto spread = centre * centre - nyquist * nyquist;
        const auto numeratorTerm = nyquist * r * centre / q;
        const auto denominatorTerm = nyquist * centre / (q * r);
        const auto HN = std::sqrt (numeratorTerm * numeratorTerm + spread * spread)
                      / std::sqrt (denominatorTerm * denominatorTerm + spread * spread);
        // At Nyquist only phi1 is left, so B1 alone sets the level there.
        const auto B1 = A.A1 * HN * HN;

        // With 0 Hz and Nyquist settled, B2 takes up what is missing to reach G at the centre.
        const auto B2 = (G * G * weightedSum (A, t) - A.A0 * t.phi0 - B1 * t.phi1) / (4.0 * t.phi0 * t.phi1);

        return { B0, B1, B2, poles.a1, poles.a2, true };
    }

    MatchedCoreResult bellBlend2Core (double frequencyHz, double q, double gainDb, double sampleRate) noexcept
    {
        const auto fc = std::min (frequencyHz, 0.49 * sampleRate);
        const auto v = vicanekBellCore (fc, q, gainDb, sampleRate);

        if (! v.valid)
            return invalidCore;

        // Weight by how close the bell's upper band edge comes to Nyquist.
        const auto upperEdge = fc * (1.0 / (2.0 * q) + std::sqrt (1.0 / (4.0 * q * q) + 1.0)) / (0.5 * sampleRate);
        // The weight is 0 up to an edge of 0.18 of Nyquist and reaches its full 0.6 at 0.85. For
        // 10 kHz, q = 1 and a sample rate of 48000 the edge is 16180 / 24000 = 0.674, x is 0.74
        // and w is 0.44.
        const auto x = (std::min (upperEdge, 1.0) - 0.18) / 0.67;
        const auto w = x < 0.0 ? 0.0 : 0.6 * std::min (x, 1.0);

        // Goes back from coefficients to squared-magnitude terms, where two designs can be mixed
        // linearly.
        const auto sum = v.b0 + v.b1 + v.b2;
        const auto difference = v.b0 - v.b1 + v.b2;
        const auto B0v = sum * sum;
        auto B1 = difference * difference;
        auto B2 = -4.0 * v.b0 * v.b2;

        // With no weight the three-point terms would only be multiplied by zero.
        if (w > 0.0)
        {
            // Both designs have the same poles, since r here equals sqrt(G) there, and the same
            // B0. Mixing B1 and B2 therefore mixes the squared responses over one denominator, and
            // both 0 Hz and centre gain survive for any w.
            const auto p = bell3PointB (frequencyHz, q, gainDb, sampleRate);
            B1 = (1.0 - w) * B1 + w * p.b1;
            B2 = (1.0 - w) * B2 + w * p.b2;
        }

        return makeNumerator (B0v, std::max (0.0, B1), B2, { v.a1, v.a2 });
    }

    MatchedCoreResult shelfMatchedCore2 (bool highShelf, double frequencyHz, double q, double gainDb, double sampleRate) noexcept
    {
        const auto fc = std::min (frequencyHz, 0.49 * sampleRate);
        const auto corner = 2.0 * pi * fc;
        // A^2 is the full shelf gain: at -12 dB A is 0.501 and A^2 is 0.251. The prototype passes
        // through A, half the gain in dB, at the corner.
        const auto A = std::pow (10.0, gainDb / 40.0);
        const auto rootA = std::sqrt (A);
        const auto A15 = std::pow (A, 1.5);

        // Analog prototype N(s) / D(s), coefficients of s^2, s, 1.
        const std::array<double, 3> N = highShelf ? std::array<double, 3> { A * A, A15 * corner / q, A * corner * corner }
                                                  : std::array<double, 3> { A, A15 * corner / q, A * A * corner * corner };
        const std::array<double, 3> D = highShelf ? std::array<double, 3> { 1.0, rootA * corner / q, A * corner * corner }
                                                  : std::array<double, 3> { A, rootA * corner / q, corner * corner };

        const auto prototypeSquared = [&] (double hz)
        {
            const auto w = 2.0 * pi * hz;
            const auto nRe = N[2] - N[0] * w * w;
            const auto nIm = N[1] * w;
            const auto dRe = D[2] - D[0] * w * w;
            const auto dIm = D[1] * w;
            return (nRe * nRe + nIm * nIm) / (dRe * dRe + dIm * dIm);
        };

        // The natural frequency of D(s), the root of its constant over its s^2 coefficient. Its
        // damping is 1 / (2q) for both shelves.
        const auto poleFrequency = highShelf ? rootA * corner : corner / rootA;
        const auto poles = getMatchedPoles (1.0 / (2.0 * q), poleFrequency / sampleRate);
        const auto terms = getDenominatorTerms (poles);

        // 0.001 Hz stands in for 0 Hz. Fixing B0 from it pins the level there and leaves two
        // unknowns for the fit.
        const auto B0 = terms.A0 * prototypeSquared (0.001);

        struct FitPoint
        {
            double hz, weight;
        };

        const auto nyquist = 0.5 * sampleRate;
        // Holds exactly the eight fixed and two conditional points added below. The add lambda
        // does not check the bound, so a further point needs a larger array.
        std::array<FitPoint, 10> points {};
        size_t numPoints = 0;
        const auto add = [&] (double hz, double weight) { points[numPoints++] = { hz, weight }; };

        // The heavy weight holds the response closest to the prototype at the corner itself.
        add (fc, 20.0);
        add (0.5 * fc, 4.0);
        add (0.707 * fc, 4.0);
        // Points above the corner count only while they stay under 0.99 of Nyquist. At a sample
        // rate of 48000 with fc = 12000, 16968 Hz is used and 24000 Hz is not.
        if (0.99 * nyquist > 1.414 * fc)
            add (1.414 * fc, 4.0);
        if (0.99 * nyquist > 2.0 * fc)
            add (2.0 * fc, 4.0);
        add (0.6 * nyquist, 2.0);
        add (0.816 * nyquist, 2.0);
        add (0.884 * nyquist, 2.0);
        add (0.95 * nyquist, 2.0);
        add (0.999 * nyquist, 3.0);

        // Weighted least squares for B1, B2 in y = B1 phi1 + B2 phi2.
        double s11 = 0.0, s12 = 0.0, s22 = 0.0, r1 = 0.0, r2 = 0.0;

        for (size_t i = 0; i < numPoints; ++i)
        {
            const auto t = getAngleTerms (2.0 * pi * points[i].hz / sampleRate);
            // What B1 and B2 together must supply at this point: the prototype's squared magnitude
            // times the digital denominator, less the share B0 already gives.
            const auto y = prototypeSquared (points[i].hz) * weightedSum (terms, t) - B0 * t.phi0;
            const auto w = points[i].weight;

            s11 += w * t.phi1 * t.phi1;
            s12 += w * t.phi1 * t.phi2;
            s22 += w * t.phi2 * t.phi2;
            r1 += w * y * t.phi1;
            r2 += w * y * t.phi2;
        }

        const auto determinant = s11 * s22 - s12 * s12;
        auto B1 = 0.0;
        auto B2 = 0.0;

        // A singular system leaves B1 at 0, which the check below turns into an invalid result.
        if (std::abs (determinant) > 1.0e-300)
        {
            B1 = (r1 * s22 - s12 * r2) / determinant;
            B2 = (s11 * r2 - s12 * r1) / determinant;
        }

        // A fit that wants no positive Nyquist term would put a zero on the unit circle at
        // Nyquist, and the boost (its inverse) a pole there: no usable design exists.
        if (! (B1 > 0.0))
            return invalidCore;

        return makeNumerator (B0, B1, B2, poles);
    }
} // namespace decramp

} // namespace slvx4820::dsp
