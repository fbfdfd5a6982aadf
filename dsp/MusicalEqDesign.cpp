/*
 * Turns EQ settings into the coefficients of one cascade of second-order sections.
 * buildCoefficientSet runs the whole path: it limits the settings, designs the phase sections,
 * passes each band through makeBandInputs and designBand, and finally adds the companion bells.
 * PURE and CONSOLE need just a main section per band, while NOBLE spreads a band over main, skirt,
 * correction and two companions. Companion gains depend on the gains of all four bands, but a
 * band's correction is computed as if the other bands stood at 0 dB. The functions keep no state,
 * so equal inputs give equal coefficients.
 */
#include "dsp/MusicalEqDesign.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace slvx4820::dsp::musicalEqDesign
{

namespace
{
    constexpr double pi = std::numbers::pi;
    // Limits the requested band gains and also the level correction that NOBLE derives from them.
    constexpr float gainLimitDb = 12.0f;
    // Below this a correction shelf becomes default coefficients instead of a computed 0 dB
    // filter.
    constexpr float silentGainDb = 1.0e-7f;

    constexpr int foundation = static_cast<int> (MusicalEqBand::foundation);
    constexpr int body = static_cast<int> (MusicalEqBand::body);
    constexpr int focus = static_cast<int> (MusicalEqBand::focus);
    constexpr int air = static_cast<int> (MusicalEqBand::air);

    // std::clamp lets NaN through, so the Q scale has to be made finite before it gets here;
    // makeBandInputs does that with finiteQScale.
    float clampQ (float q) noexcept
    {
        return std::clamp (q, 0.3f, 5.0f);
    }

    float finiteQScale (float qScale) noexcept
    {
        return std::isfinite (qScale) ? qScale : 1.0f;
    }

    // Compares representations, not values: a NaN equals itself when the bits match, and 0.0f
    // differs from -0.0f.
    bool sameBits (float a, float b) noexcept
    {
        return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
    }

    bool sameBits (double a, double b) noexcept
    {
        return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
    }

    //==============================================================================
    // How strongly each band drives its companion bells: X feeds companion A of a boost, Y
    // companion B (and, for a cut, both).
    struct CompanionDrive
    {
        float x = 0.0f, y = 0.0f;
    };

    // Mixes the shaped gains of all bands into a drive per band. Example: foundation at +6 dB and
    // the rest at 0 gives p0 = 1 and lo = 0.7, so foundation gets x = 0.7, body x = 0.42 and air y
    // = 0.07. Body and air still stay silent, because getCompanionValues scales by the band's own
    // gain.
    std::array<CompanionDrive, 4> getCompanionDrives (const std::array<float, 4>& g) noexcept
    {
        const auto boost = [&] (int band) { return g[(size_t) band] > 0.0f ? shapeSmooth (g[(size_t) band]) : 0.0f; };

        const auto p0 = boost (foundation);
        const auto p1 = 0.4f * boost (body);
        const auto p2 = boost (focus);
        const auto p3 = boost (air);
        // Body is the one band whose cut feeds the drives; cuts of foundation, focus and air
        // contribute nothing.
        const auto c1 = g[body] < 0.0f ? 0.4f * shapeSmooth (g[body]) : 0.0f;

        const auto lo = 0.7f * p0 + p1;
        const auto hi = 0.3f * p3 + c1;
        const auto presence = 0.8f * p2 + 0.5f * p3;

        return { { { lo, 0.5f * hi },
                   { 0.6f * lo + 0.2f * presence, 0.6f * hi },
                   { presence, 0.3f * hi },
                   { 0.6f * presence, 0.4f * hi + 0.1f * lo } } };
    }

    // Scales the drives into companion gains in dB. With positive ratios a boost lowers companion
    // A and raises companion B, while a cut raises both.
    CompanionValues getCompanionValues (float gainDb, CompanionDrive drive, const NobleProfile& p) noexcept
    {
        // The band's own gain gates its companions: at 0 dB m is 0 and both stay at 0 dB whatever
        // the other bands do. The exponent lifts small gains, so 1.5 dB gives 0.25^0.7, about
        // 0.38.
        const auto m = std::pow (shapeSmooth (gainDb), 0.7f);
        float a, b;

        if (gainDb >= 0.0f)
        {
            a = -6.0f * p.companionARatio * drive.x * m;
            b = 3.0f * p.companionBRatio * drive.y * m;
        }
        else
        {
            a = 2.2f * p.companionARatio * drive.y * m;
            b = 3.4f * p.companionBRatio * (drive.y + 0.2f * drive.x) * m;
        }

        return { std::clamp (a, -3.5f, 3.5f), std::clamp (b, -2.0f, 2.0f) };
    }

    double getSectionLevelDb (const BiquadCoefficients& section, double phi1) noexcept
    {
        // The qualified name reaches the outer function, which this overload would otherwise hide
        // from ordinary lookup.
        return dsp::getSectionLevelDb (getSquaredMagnitudeTerms (section), phi1);
    }

    //==============================================================================
    BiquadCoefficients designPureMain (const BandInputs& in, float frequencyHz) noexcept
    {
        // Scale 1 gives Q 0.71. clampQ then narrows the usable range: scales below about 0.42 end
        // at Q 0.3 and scales above about 7.04 at Q 5.
        const auto qv = in.qScale < 0.1f ? 0.071f : std::min (in.qScale, 10.0f) * 0.71f;
        return makePrimary (in.sampleRate, primaryShapes[(size_t) in.band], frequencyHz, clampQ (qv), 1.0f, in.gainDb);
    }

    BiquadCoefficients designConsoleMain (const BandInputs& in, float frequencyHz) noexcept
    {
        // Bells narrow by up to 55 % and shelves steepen to slope 1.4 as the gain reaches 12 dB.
        const auto qv = in.qScale < 0.1f ? 0.071f : std::min (in.qScale, 10.0f) * 0.71f;
        // k runs from 0 at 0 dB to 1 at 12 dB. At 6 dB it is about 0.59, so a Q of 0.71 becomes
        // about 0.94 and the slope about 1.24.
        const auto k = std::pow (std::min (std::abs (in.gainDb) / 12.0f, 1.0f), 0.75f);
        return makePrimary (in.sampleRate, primaryShapes[(size_t) in.band], frequencyHz,
                            clampQ ((1.0f + 0.55f * k) * clampQ (qv)), 1.0f + 0.4f * k, in.gainDb);
    }

    // Designs main and skirt first, measures their level together with the band's solo companions
    // and the phase sections, then makes a correction that supplies the difference. The profile
    // must belong to the same band and frequency as the inputs, since the centre frequency is read
    // from it.
    BandSections designNobleBand (const BandInputs& in, const NobleProfile& p) noexcept
    {
        const auto fs = in.sampleRate;
        const auto band = (size_t) in.band;
        const auto shape = primaryShapes[band];
        const auto f = p.frequencyHz;
        const auto g = in.gainDb;
        const auto qin = in.qScale;
        const auto t = shapeTanh (g);
        const auto boost = g >= 0.0f;

        // t grows with the gain up to about 1.24 at 12 dB, so stronger settings narrow the band
        // before the per-shape factors below apply.
        const auto qn = clampQ (qin * (nobleBaseQ[band] + 0.6f * t));

        // The main section carries only part of the gain; skirt, companions and the correction
        // supply the rest, which gives the character its broader, shaped curve.
        const auto magnitude = std::abs (g);
        // The curve stays under the request for small gains, meets it at 6 dB and flattens above:
        // +3 dB gives a gn of about 2.05 dB, -3 dB about -2.27 dB and +12 dB about 7.45 dB.
        const auto shaped = magnitude <= 6.0f ? std::pow (magnitude / 6.0f, boost ? 1.55f : 1.4f)
                                              : 1.0f + 0.25f * std::tanh ((magnitude - 6.0f) / 3.0f);
        const auto sign = g > 0.0f ? 1.0f : (g < 0.0f ? -1.0f : 0.0f);
        const auto gn = sign * 6.0f * shaped;

        BandSections result;

        if (shape == FilterShape::bell)
            result.main = matchedBellCoefficients (fs, f, qn * (boost ? 0.7f : 1.1f), gn);
        else
            result.main = matchedShelfCoefficients (fs, f, qn * (boost ? 0.85f : 1.05f), gn, shape == FilterShape::highShelf);

        // A boost gets a wide skirt on its own centre. A cut gets a small one elsewhere: two
        // octaves up, held to 8 kHz, or for air a decade down, so a 10 kHz air cut dips slightly
        // at 1 kHz as well.
        if (boost)
            result.skirt = makeBell (fs, f, clampQ (0.45f * qn), 0.3f * gn);
        else if (in.band == air)
            result.skirt = makeBell (fs, std::max (200.0f, 0.1f * f), 0.6f, 0.1f * gn);
        else
            result.skirt = makeBell (fs, std::min (8000.0f, 4.0f * f), 0.6f, 0.1f * gn);

        // Level correction: make this band alone reach its requested gain at its reference
        // point (the centre of a bell, DC for the low shelf, Nyquist for the high shelf).
        std::array<float, 4> soloGains {};
        // Leaving the other gains at 0 keeps the correction independent of them, so moving one
        // band's gain does not change another band's correction. The companions that really run
        // use all four gains, so with several bands active the level at the reference point can
        // differ from the request.
        soloGains[band] = g;
        const auto solo = getCompanionValues (g, getCompanionDrives (soloGains)[band], p);
        const auto soloA = makeCompanionA (fs, p.companionAHz, solo.companionADb);
        const auto soloB = makeCompanionB (fs, p.companionBHz, solo.companionBDb);

        // This band's own share of the phase activity, without the bend getPhaseAmount applies
        // above 0.5. It is 0 when the phase sections are off, which makes them count as 0 dB in
        // the sum below.
        const auto phaseShare = in.extrasEnabled
                                  ? std::min (1.0f, std::clamp (t * phaseActivityWeights[band], 0.0f, 1.0f) * in.rateWeight)
                                  : 0.0f;

        const auto referenceHz = shape == FilterShape::bell ? static_cast<double> (f)
                               : shape == FilterShape::lowShelf ? 0.0
                                                                : 0.5 * fs;
        // The limits keep the point between DC and half the sample rate, even when a bell's
        // frequency lies higher than that at a low rate.
        const auto phi1 = getHalfAngleSineSquared (2.0 * pi * std::min (std::max (referenceHz, 0.0), 0.5 * fs) / fs);

        // Levels in dB add up along a cascade. A phase section with an amount between 0 and 1 is
        // not flat, so it has to be counted for bells; at DC and Nyquist, where the shelves are
        // measured, its level is 0 dB.
        auto sumDb = 0.0f;
        for (const auto& section : { result.main,
                                     result.skirt,
                                     soloA,
                                     soloB,
                                     makePhaseSection (fs, in.foundationHz, phaseShare),
                                     makePhaseSection (fs, in.bodyHz, phaseShare) })
            sumDb += static_cast<float> (getSectionLevelDb (section, phi1));

        // Can be negative: at +6 dB gn is already 6 dB and the skirt adds another 1.8 dB, so the
        // correction may have to take level away.
        const auto correctionDb = std::clamp (g - sumDb, -gainLimitDb, gainLimitDb);

        // The correction has its full gain exactly at the reference point where the sum was taken:
        // a bell at its centre, a low shelf at DC, a high shelf at Nyquist.
        result.correction = shape == FilterShape::bell
                              ? makeBell (fs, f, clampQ (1.35f * qin), correctionDb)
                              : makeCorrectionShelf (fs, f, correctionDb, shape == FilterShape::highShelf);
        return result;
    }
} // namespace

//==============================================================================
int clampBandIndex (int band) noexcept
{
    return std::clamp (band, 0, 3);
}

// Any value outside the enum becomes NOBLE, so later code can compare modes directly.
MusicalEqMode sanitiseMode (MusicalEqMode mode) noexcept
{
    return mode == MusicalEqMode::CONSOLE || mode == MusicalEqMode::PURE ? mode : MusicalEqMode::NOBLE;
}

float sanitiseGainDb (float gainDb) noexcept
{
    return std::isfinite (gainDb) ? std::clamp (gainDb, -gainLimitDb, gainLimitDb) : 0.0f;
}

// Non-finite input is replaced before the clamp, because std::clamp would hand NaN on unchanged.
float sanitiseFrequencyHz (int band, float frequencyHz) noexcept
{
    const auto b = (size_t) clampBandIndex (band);
    const auto f = std::isfinite (frequencyHz) ? frequencyHz : defaultFrequencies[b];
    return std::clamp (f, minimumFrequencies[b], maximumFrequencies[b]);
}

// Maps the size of a gain to 0..1.25 and ignores its sign. It is linear up to 1 at 6 dB, then
// follows a smoothstep that levels off at 12 dB; 9 dB gives 1.125.
float shapeSmooth (float gainDb) noexcept
{
    const auto x = std::isfinite (gainDb) ? std::min (std::abs (gainDb), 12.0f) : 0.0f;

    if (x <= 6.0f)
        return x / 6.0f;

    const auto u = std::clamp ((x - 6.0f) / 6.0f, 0.0f, 1.0f);
    return 1.0f + 0.25f * u * u * (3.0f - 2.0f * u);
}

// Shares the linear part of shapeSmooth but bends with tanh above 6 dB: 9 dB gives about 1.19 and
// 12 dB about 1.24.
float shapeTanh (float gainDb) noexcept
{
    const auto x = std::isfinite (gainDb) ? std::min (std::abs (gainDb), 12.0f) : 0.0f;

    if (x <= 6.0f)
        return x / 6.0f;

    return 1.0f + 0.25f * std::tanh ((x - 6.0f) / 3.0f);
}

// Finds the companion frequencies and ratios for a band frequency from the band's three anchors,
// which must be in ascending frequency order. At an anchor both methods return that anchor's
// values, so there is no jump where shifting takes over from interpolation.
NobleProfile profileForFrequency (int band, float frequencyHz) noexcept
{
    const auto b = clampBandIndex (band);
    const auto f = sanitiseFrequencyHz (b, frequencyHz);
    const auto& anchors = profiles[(size_t) b];

    // Outside the anchors the companions keep their distance in octaves from the band.
    const auto shifted = [f] (const ProfileAnchor& a)
    {
        // Because of the square root the companions move half as many octaves as the band: four
        // times the anchor frequency doubles them. The ratios stay those of the anchor.
        const auto factor = std::sqrt (f / a.anchorHz);
        return NobleProfile { f, a.companionAHz * factor, a.companionARatio, a.companionBHz * factor, a.companionBRatio };
    };

    if (f <= anchors[0].anchorHz)
        return shifted (anchors[0]);

    if (f >= anchors[2].anchorHz)
        return shifted (anchors[2]);

    const auto upperHalf = f > anchors[1].anchorHz;
    const auto& lo = anchors[upperHalf ? 1 : 0];
    const auto& hi = anchors[upperHalf ? 2 : 1];
    // Position between the two anchors on a logarithmic frequency scale, 0 at lo and 1 at hi. A
    // frequency equal to the middle anchor falls in the lower half with t = 1.
    const auto t = std::log (f / lo.anchorHz) / std::log (hi.anchorHz / lo.anchorHz);

    const auto logInterpolate = [t] (float a, float c)
    {
        // The floor of 1 Hz keeps the logarithm finite and not negative.
        const auto logA = std::log (std::max (a, 1.0f));
        return std::exp (logA + t * (std::log (std::max (c, 1.0f)) - logA));
    };
    const auto linearInterpolate = [t] (float a, float c) { return a + t * (c - a); };

    return { f,
             logInterpolate (lo.companionAHz, hi.companionAHz),
             linearInterpolate (lo.companionARatio, hi.companionARatio),
             logInterpolate (lo.companionBHz, hi.companionBHz),
             linearInterpolate (lo.companionBRatio, hi.companionBRatio) };
}

CompanionValueSet calculateNobleCompanionValues (const std::array<float, 4>& gainsDb,
                                                 const std::array<float, 4>& frequenciesHz) noexcept
{
    // Hides the anchor table of the same name inside this function; profileForFrequency still
    // reads the table.
    std::array<NobleProfile, 4> profiles;

    for (size_t i = 0; i < 4; ++i)
        profiles[i] = profileForFrequency ((int) i, frequenciesHz[i]);

    return calculateNobleCompanionValuesForProfiles (gainsDb, profiles);
}

// Takes ready profiles, so a caller that already has them need not look them up again. The drives
// are computed once from all the gains, hence a change to one gain can alter the companions of
// every band whose own gain is not 0.
CompanionValueSet calculateNobleCompanionValuesForProfiles (const std::array<float, 4>& gainsDb,
                                                            const std::array<NobleProfile, 4>& profiles) noexcept
{
    const auto drives = getCompanionDrives (gainsDb);
    CompanionValueSet values;

    for (size_t i = 0; i < 4; ++i)
        values[i] = getCompanionValues (gainsDb[i], drives[i], profiles[i]);

    return values;
}

// Fades the phase sections in with the sample rate: 0 up to 32 kHz, 0.5 at 38050 Hz and 1 from
// 44.1 kHz. A non-finite rate gives 0, which switches them off in buildCoefficientSet.
float getRateWeight (double sampleRate) noexcept
{
    if (! std::isfinite (sampleRate) || sampleRate <= 32000.0)
        return 0.0f;

    if (sampleRate >= 44100.0)
        return 1.0f;

    const auto t = static_cast<float> ((sampleRate - 32000.0) / 12100.0);
    return t * t * (3.0f - 2.0f * t);
}

float getPhaseAmount (const std::array<float, 4>& gainsDb, float rateWeight) noexcept
{
    auto activity = 0.0f;
    for (size_t i = 0; i < 4; ++i)
        activity += phaseActivityWeights[i] * shapeTanh (gainsDb[i]);
    activity = std::clamp (activity, 0.0f, 1.0f);

    // Rises with the EQ activity, peaks near 0.527 and returns to 0 when every band works hard.
    auto amount = activity;
    if (activity > 0.5f)
    {
        const auto j = 2.0f * (activity - 0.5f);
        // Joins the straight part at 0.5 with the same value and slope. An activity of 0.75 gives
        // j = 0.5 and an amount of 0.3125; the upper limit of 0.53 lies just above the peak, so it
        // does not flatten the curve.
        amount = std::clamp (1.5f * j * j * j - 2.5f * j * j + 0.5f * j + 0.5f, 0.0f, 0.53f);
    }

    return std::clamp (amount * rateWeight, 0.0f, 1.0f);
}

// Blends between the identity at amount 0 and a second-order allpass with Q 0.7 at amount 1, where
// the numerator is the denominator reversed. In between the level dips around the frequency, yet
// stays at 0 dB at DC and Nyquist, where numerator and denominator agree. The amount must lie in
// 0..1.
BiquadCoefficients makePhaseSection (double sampleRate, float frequencyHz, float amount) noexcept
{
    const auto fs = sampleRate >= 8000.0 ? sampleRate : 44100.0;
    // Stays clear of 0 and of half the sample rate, so the tangent below is neither 0 nor near its
    // pole.
    const auto f = frequencyHz < 5.0f ? 5.0 : std::min (static_cast<double> (frequencyHz), 0.49 * fs);
    const auto k = 1.0 / std::tan (pi * f / fs);
    const auto m = k * 1.4285714528998554; // k / 0.7f
    const auto d = 1.0 / (1.0 + m + k * k);
    const auto a1 = 2.0 * d * (1.0 - k * k);
    const auto a2 = d * (k * k + 1.0 - m);
    const auto lambda = static_cast<double> (amount);

    return { 1.0 + lambda * (a2 - 1.0), lambda * a1, lambda, lambda * a1, lambda * a2 };
}

BiquadCoefficients makeCorrectionShelf (double sampleRate, float frequencyHz, float gainDb, bool highShelf) noexcept
{
    // A computed 0 dB shelf would have equal but non-zero numerator and denominator terms. It
    // would sound flat, yet Section::isAtRest could not recognise it as an identity to skip.
    if (std::abs (gainDb) < silentGainDb)
        return {};

    const auto f = static_cast<double> (frequencyHz);
    const auto omega = f < 5.0 ? 2.0 * pi * 5.0 / sampleRate : 2.0 * pi * std::min (f, 0.49 * sampleRate) / sampleRate;
    // Square root of the linear gain: the shelf's plateau is A * A, so 12 dB gives A of about
    // 1.995 and a plateau of about 3.98.
    const auto A = std::pow (10.0, static_cast<double> (gainDb) / 40.0);
    const auto c = std::cos (omega);
    const auto twoRootAAlpha = std::sqrt (2.0) * std::sqrt (A) * std::sin (omega);

    double b0, b1, b2, a0, a1, a2;

    if (highShelf)
    {
        b0 = A * ((A + 1.0) + (A - 1.0) * c + twoRootAAlpha);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
        b2 = A * ((A + 1.0) + (A - 1.0) * c - twoRootAAlpha);
        a0 = (A + 1.0) - (A - 1.0) * c + twoRootAAlpha;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
        a2 = (A + 1.0) - (A - 1.0) * c - twoRootAAlpha;
    }
    else
    {
        b0 = A * ((A + 1.0) - (A - 1.0) * c + twoRootAAlpha);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
        b2 = A * ((A + 1.0) - (A - 1.0) * c - twoRootAAlpha);
        a0 = (A + 1.0) + (A - 1.0) * c + twoRootAAlpha;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
        a2 = (A + 1.0) + (A - 1.0) * c - twoRootAAlpha;
    }

    // Also catches a NaN gain, which passes the silence test above and reaches a0 through A.
    if (! std::isfinite (a0) || std::abs (a0) <= 1.0e-12)
        return {};

    const BiquadCoefficients result { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    const auto finite = std::isfinite (result.b0) && std::isfinite (result.b1) && std::isfinite (result.b2)
                     && std::isfinite (result.a1) && std::isfinite (result.a2);
    return finite ? result : BiquadCoefficients {};
}

//==============================================================================
bool BandInputs::isSameAs (const BandInputs& other) const noexcept
{
    return sameBits (sampleRate, other.sampleRate) && mode == other.mode && band == other.band
        && sameBits (gainDb, other.gainDb) && sameBits (frequencyHz, other.frequencyHz)
        && sameBits (qScale, other.qScale) && sameBits (rateWeight, other.rateWeight)
        && extrasEnabled == other.extrasEnabled && sameBits (foundationHz, other.foundationHz)
        && sameBits (bodyHz, other.bodyHz);
}

// Collects what one band's design depends on. Gains and frequencies are taken as given, so callers
// limit them first; only the mode, band index and Q scale are sanitised here.
BandInputs makeBandInputs (double sampleRate, MusicalEqMode mode, int band,
                           const std::array<float, 4>& gainsDb,
                           const std::array<float, 4>& frequenciesHz,
                           const std::array<float, 4>& qScales,
                           float rateWeight, bool extrasEnabled) noexcept
{
    const auto b = clampBandIndex (band);
    BandInputs in;
    in.sampleRate = sampleRate;
    in.mode = sanitiseMode (mode);
    in.band = b;
    in.gainDb = gainsDb[(size_t) b];
    in.frequencyHz = frequenciesHz[(size_t) b];
    in.qScale = finiteQScale (qScales[(size_t) b]);

    // Only NOBLE's correction looks at the phase sections, and only while they are enabled.
    if (in.mode == MusicalEqMode::NOBLE && extrasEnabled)
    {
        // Otherwise these fields keep their defaults, so moving foundation or body does not make
        // the inputs of unrelated bands compare as different.
        in.rateWeight = rateWeight;
        in.extrasEnabled = true;
        in.foundationHz = frequenciesHz[foundation];
        in.bodyHz = frequenciesHz[body];
    }

    return in;
}

BandSections designBand (const BandInputs& in) noexcept
{
    const auto noble = in.mode != MusicalEqMode::PURE && in.mode != MusicalEqMode::CONSOLE;
    // Only NOBLE reads the profile, so the other characters skip the lookup and its logarithms.
    return designBand (in, noble ? profileForFrequency (in.band, in.frequencyHz) : NobleProfile {});
}

// PURE and CONSOLE fill just the main section and limit the frequency here; for NOBLE that has
// already happened in the profile.
BandSections designBand (const BandInputs& in, const NobleProfile& profile) noexcept
{
    switch (in.mode)
    {
        case MusicalEqMode::PURE:
            return { designPureMain (in, sanitiseFrequencyHz (in.band, in.frequencyHz)), {}, {} };
        case MusicalEqMode::CONSOLE:
            return { designConsoleMain (in, sanitiseFrequencyHz (in.band, in.frequencyHz)), {}, {} };
        case MusicalEqMode::NOBLE:
        default:
            return designNobleBand (in, profile);
    }
}

BiquadCoefficients makeCompanionA (double sampleRate, float companionHz, float gainDb) noexcept
{
    return makeBell (sampleRate, companionHz, 0.7f, gainDb);
}

BiquadCoefficients makeCompanionB (double sampleRate, float companionHz, float gainDb) noexcept
{
    return makeBell (sampleRate, companionHz, 0.55f, gainDb);
}

// Stores sections grouped by kind, four bands each, which is the layout Topology::setCoefficients
// reads before it reorders them by band.
CoefficientSet buildCoefficientSet (double sampleRate,
                                    MusicalEqMode mode,
                                    const std::array<float, 4>& gainsDb,
                                    const std::array<float, 4>& frequenciesHz,
                                    const std::array<float, 4>& qScales) noexcept
{
    const auto m = sanitiseMode (mode);
    const auto noble = m == MusicalEqMode::NOBLE;

    std::array<float, 4> gains, frequencies;
    for (size_t i = 0; i < 4; ++i)
    {
        gains[i] = sanitiseGainDb (gainsDb[i]);
        frequencies[i] = sanitiseFrequencyHz ((int) i, frequenciesHz[i]);
    }

    CoefficientSet set;
    // Covers skirt, correction, companion A and companion B alike: the cascade runs these kinds
    // only where the flag is set.
    set.companionEnabled.fill (noble);

    // Must be known before the bands are designed, because NOBLE's correction accounts for the
    // phase sections.
    const auto rateWeight = noble ? getRateWeight (sampleRate) : 0.0f;
    set.extrasEnabled = rateWeight > 0.0f;

    if (set.extrasEnabled)
    {
        // One amount, taken from all four gains, serves both phase sections.
        const auto amount = getPhaseAmount (gains, rateWeight);
        set.sections[foundationPhaseSection] = makePhaseSection (sampleRate, frequencies[foundation], amount);
        set.sections[bodyPhaseSection] = makePhaseSection (sampleRate, frequencies[body], amount);
    }

    for (int i = 0; i < 4; ++i)
    {
        const auto band = designBand (makeBandInputs (sampleRate, m, i, gains, frequencies, qScales, rateWeight, set.extrasEnabled));
        set.sections[(size_t) (mainSection + i)] = band.main;
        set.sections[(size_t) (skirtSection + i)] = band.skirt;
        set.sections[(size_t) (correctionSection + i)] = band.correction;
    }

    if (noble)
    {
        // These use the real gains of all bands, unlike the solo values inside designNobleBand.
        const auto companions = calculateNobleCompanionValues (gains, frequencies);

        for (int i = 0; i < 4; ++i)
        {
            // Same lookup on the same limited frequency as in the call above, so the companion
            // gains and frequencies belong together.
            const auto p = profileForFrequency (i, frequencies[(size_t) i]);
            set.sections[(size_t) (companionASection + i)] = makeCompanionA (sampleRate, p.companionAHz, companions[(size_t) i].companionADb);
            set.sections[(size_t) (companionBSection + i)] = makeCompanionB (sampleRate, p.companionBHz, companions[(size_t) i].companionBDb);
        }
    }

    return set;
}

} // namespace slvx4820::dsp::musicalEqDesign
