#pragma once

// Second-order section designs for the musical EQ: bilinear cookbook bells for the auxiliary
// sections and matched designs (poles by impulse invariance, numerator fitted to the analog
// prototype's squared magnitude) for the main band sections. Internal to the dsp library and
// its tests. All arithmetic is double precision and every function is pure.

namespace slvx4820::dsp
{

/** One second-order section, (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
    A default-constructed section is the identity.
*/
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    bool operator== (const BiquadCoefficients&) const = default;
};

/** The outcome of a matched core. decramp::bell3PointB stores the squared-magnitude
    coefficients B0, B1, B2 in b0, b1, b2.
*/
struct MatchedCoreResult
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    bool valid = false;
};

enum class FilterShape : int
{
    bell = 0,
    lowShelf = 1,
    highShelf = 2
};

//==============================================================================
/** The upper design frequency in Hz: 0.49 x sampleRate, or 21609 when the rate is not finite
    or below 8000 Hz.
*/
double upperDesignFrequencyHz (double sampleRate) noexcept;

/** Bilinear peaking filter of the Audio EQ Cookbook.
    frequencyHz is designed within 5 Hz..0.49 x sampleRate (non-finite means 1000), q within
    0.1..5 and gainDb within -36..36; a gain within 1e-7 dB of 0 gives the identity.
*/
BiquadCoefficients makeBell (double sampleRate, float frequencyHz, float q, float gainDb) noexcept;

/** Matched peaking filter, same limits as makeBell. A boost is the exact inverse of the cut
    of the same size, so both are minimum phase and cancel exactly.
*/
BiquadCoefficients matchedBellCoefficients (double sampleRate, float frequencyHz, float q, float gainDb) noexcept;

/** Matched low or high shelf with the pole Q given directly (0.1..5); other limits as
    matchedBellCoefficients.
*/
BiquadCoefficients matchedShelfCoefficients (double sampleRate, float frequencyHz, float q, float gainDb, bool highShelf) noexcept;

/** A band's main section: a matched bell (using q) or a matched shelf whose Q follows from the
    cookbook shelf slope (0.1..1.4; q is not used). Unknown shapes give the identity.
*/
BiquadCoefficients makePrimary (double sampleRate, FilterShape shape, float frequencyHz, float q, float slope, float gainDb) noexcept;

//==============================================================================
/** Terms of a section's squared magnitude
    |H|^2 = (n0 phi0 + n1 phi1 + n2 phi2) / (d0 phi0 + d1 phi1 + d2 phi2)
    with phi1 = sin^2 (w / 2), phi0 = 1 - phi1, phi2 = 4 phi0 phi1. This form stays accurate for
    sections far below Nyquist, where the usual cosine form cancels.
*/
struct SquaredMagnitudeTerms
{
    double n0 = 1.0, n1 = 1.0, n2 = 0.0, d0 = 1.0, d1 = 1.0, d2 = 0.0;
};

SquaredMagnitudeTerms getSquaredMagnitudeTerms (const BiquadCoefficients& section) noexcept;

/** A section's level in dB for phi1 = sin^2 (w / 2): 20 log10 of the magnitude (at least
    1e-12), or 0 dB when the numerator or denominator is not finite or the denominator's squared
    magnitude is at most 1e-24.
*/
double getSectionLevelDb (const SquaredMagnitudeTerms& terms, double phi1) noexcept;

/** phi1 = sin^2 (w / 2) for the angular frequency w in radians per sample. */
double getHalfAngleSineSquared (double omega) noexcept;

//==============================================================================
namespace decramp
{
    /** Matched peaking filter after Vicanek: matched poles and a numerator fitted to the
        analog prototype at DC and at the centre frequency. Invalid when no real
        minimum-phase numerator exists.
    */
    MatchedCoreResult vicanekBellCore (double frequencyHz, double q, double gainDb, double sampleRate) noexcept;

    /** Squared-magnitude numerator (in b0, b1, b2) that matches the prototype at DC, at Nyquist
        and at the centre frequency, with the matched poles.
    */
    MatchedCoreResult bell3PointB (double frequencyHz, double q, double gainDb, double sampleRate) noexcept;

    /** Vicanek's bell whose Nyquist behaviour moves up to 60 % towards the three-point design
        as the bell's upper edge approaches Nyquist.
    */
    MatchedCoreResult bellBlend2Core (double frequencyHz, double q, double gainDb, double sampleRate) noexcept;

    /** Matched-pole shelf whose numerator is a weighted least-squares fit to the prototype's
        squared magnitude.
    */
    MatchedCoreResult shelfMatchedCore2 (bool highShelf, double frequencyHz, double q, double gainDb, double sampleRate) noexcept;
} // namespace decramp

} // namespace slvx4820::dsp
