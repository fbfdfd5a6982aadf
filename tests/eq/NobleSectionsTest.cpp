// The NOBLE character's auxiliary sections recomputed from their design rules written out here
// (shaping curves, profiles, companion weights, skirts, main-section reshaping, phase blend), so
// that none of their constants is shared with the code under test.

#include "dsp/FilterDesign.h"
#include "dsp/MusicalEqDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace
{
using slvx4820::dsp::BiquadCoefficients;
using slvx4820::dsp::MusicalEqMode;
using Bands = std::array<float, 4>;
namespace design = slvx4820::dsp::musicalEqDesign;

constexpr double pi = 3.14159265358979323846;
constexpr Bands lowest { 30.0f, 200.0f, 600.0f, 2000.0f };
constexpr Bands highest { 450.0f, 2500.0f, 7000.0f, 18000.0f };
constexpr Bands baseQ { 0.55f, 0.65f, 0.70f, 0.50f };
constexpr Bands phaseWeights { 0.35f, 0.30f, 0.22f, 0.13f };

/** Smoothstep shaping of a gain magnitude: x/6 up to 6 dB, then easing to 1.25 at 12 dB. */
double shapeS (double g)
{
    const auto x = std::min (std::abs (g), 12.0);
    if (x <= 6.0)
        return x / 6.0;
    const auto u = std::clamp ((x - 6.0) / 6.0, 0.0, 1.0);
    return 1.0 + 0.25 * u * u * (3.0 - 2.0 * u);
}

/** Tanh shaping of a gain magnitude: x/6 up to 6 dB, then 1 + 0.25 tanh((x - 6)/3). */
double shapeT (double g)
{
    const auto x = std::min (std::abs (g), 12.0);
    return x <= 6.0 ? x / 6.0 : 1.0 + 0.25 * std::tanh ((x - 6.0) / 3.0);
}

struct Anchor
{
    double hz, aHz, aRatio, bHz, bRatio;
};

constexpr Anchor anchors[4][3] = {
    { { 30, 140, 0.42, 110, 0.10 }, { 70, 230, 0.35, 1800, 0.10 }, { 130, 300, 0.28, 1500, 0.08 } },
    { { 220, 120, 0.20, 1500, 0.10 }, { 470, 250, 0.20, 900, 0.10 }, { 700, 350, 0.18, 1500, 0.20 } },
    { { 1200, 3000, 0.30, 500, 0.05 }, { 2700, 5500, 0.45, 800, 0.05 }, { 3700, 7000, 0.45, 1000, 0.05 } },
    { { 8000, 4500, 0.30, 300, 0.05 }, { 10000, 4800, 0.25, 280, 0.05 }, { 12000, 5500, 0.20, 250, 0.05 } },
};

/** The band's companion frequencies and ratios at frequency f (already within the band). */
Anchor profile (int band, double f)
{
    const auto* a = anchors[band];
    if (f <= a[0].hz || f >= a[2].hz)
    {
        const auto& edge = f <= a[0].hz ? a[0] : a[2];
        const auto shift = std::sqrt (f / edge.hz);
        return { f, edge.aHz * shift, edge.aRatio, edge.bHz * shift, edge.bRatio };
    }

    const auto& lo = f <= a[1].hz ? a[0] : a[1];
    const auto& hi = f <= a[1].hz ? a[1] : a[2];
    const auto t = std::log (f / lo.hz) / std::log (hi.hz / lo.hz);
    const auto logLerp = [t] (double x, double y) { return std::exp (std::log (x) + t * (std::log (y) - std::log (x))); };
    return { f, logLerp (lo.aHz, hi.aHz), lo.aRatio + t * (hi.aRatio - lo.aRatio), logLerp (lo.bHz, hi.bHz),
             lo.bRatio + t * (hi.bRatio - lo.bRatio) };
}

/** Companion bell gains {A, B} of every band: boosts dip the companion A regions in proportion to
    the other boosts, cuts add gentle lifts. */
std::array<std::array<double, 2>, 4> companions (const Bands& g, const Bands& f)
{
    const auto boost = [&] (int i, double w) { return g[(size_t) i] > 0.0f ? w * shapeS (g[(size_t) i]) : 0.0; };
    const auto lo = 0.7 * boost (0, 1.0) + boost (1, 0.4);
    const auto hi = 0.3 * boost (3, 1.0) + (g[1] < 0.0f ? 0.4 * shapeS (g[1]) : 0.0);
    const auto pr = 0.8 * boost (2, 1.0) + 0.5 * boost (3, 1.0);
    const double pairs[4][2] = { { lo, 0.5 * hi }, { 0.6 * lo + 0.2 * pr, 0.6 * hi }, { pr, 0.3 * hi }, { 0.6 * pr, 0.4 * hi + 0.1 * lo } };

    std::array<std::array<double, 2>, 4> result {};
    for (int i = 0; i < 4; ++i)
    {
        const auto M = std::pow (shapeS (g[(size_t) i]), 0.7);
        const auto p = profile (i, f[(size_t) i]);
        const auto X = pairs[i][0], Y = pairs[i][1];
        const auto A = g[(size_t) i] >= 0.0f ? -6.0 * p.aRatio * X * M : 2.2 * p.aRatio * Y * M;
        const auto B = g[(size_t) i] >= 0.0f ? 3.0 * p.bRatio * Y * M : 3.4 * p.bRatio * (Y + 0.2 * X) * M;
        result[(size_t) i] = { std::clamp (A, -3.5, 3.5), std::clamp (B, -2.0, 2.0) };
    }
    return result;
}

/** The bilinear peaking filter of the Audio EQ Cookbook. */
BiquadCoefficients cookbookBell (double fs, double f, double q, double gainDb)
{
    if (std::abs (gainDb) < 1.0e-7)
        return {};
    const auto w = 2.0 * pi * std::min (f, 0.49 * fs) / fs;
    const auto alpha = std::sin (w) / (2.0 * std::clamp (q, 0.1, 5.0));
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto a0 = 1.0 + alpha / A;
    return { (1.0 + alpha * A) / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha * A) / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha / A) / a0 };
}

/** The all-pass at fa (Q 0.7) blended with the identity by lambda. */
BiquadCoefficients phaseBlend (double fs, double fa, double lambda)
{
    const auto k = 1.0 / std::tan (pi * std::min (fa, 0.49 * fs) / fs);
    const auto M = k / 0.7;
    const auto d = 1.0 / (1.0 + M + k * k);
    const auto a1 = 2.0 * d * (1.0 - k * k), a2 = d * (k * k + 1.0 - M);
    return { 1.0 + lambda * (a2 - 1.0), lambda * a1, lambda, lambda * a1, lambda * a2 };
}

/** How far the phase sections are blended in: rises with the weighted activity up to half, then
    falls back to 0 at full activity; faded in between 32 and 44.1 kHz. */
double phaseAmount (double fs, const Bands& g)
{
    double E = 0.0;
    if (fs >= 44100.0)
        E = 1.0;
    else if (fs > 32000.0)
    {
        const auto t = (fs - 32000.0) / 12100.0;
        E = t * t * (3.0 - 2.0 * t);
    }

    double act = 0.0;
    for (size_t i = 0; i < 4; ++i)
        act += phaseWeights[i] * shapeT (g[i]);
    act = std::clamp (act, 0.0, 1.0);

    auto amount = act;
    if (act > 0.5)
    {
        const auto J = 2.0 * (act - 0.5);
        amount = std::clamp (1.5 * J * J * J - 2.5 * J * J + 0.5 * J + 0.5, 0.0, 0.53);
    }
    return std::clamp (amount * E, 0.0, 1.0);
}

/** Main-section gain: a power law up to 6 dB (steeper for boosts), then a tanh ease; the rest
    of the requested gain comes from the auxiliary sections. */
double mainGainDb (double g)
{
    const auto x = std::abs (g);
    const auto D = x <= 6.0 ? std::pow (x / 6.0, g >= 0.0 ? 1.55 : 1.4) : 1.0 + 0.25 * std::tanh ((x - 6.0) / 3.0);
    return (g < 0.0 ? -6.0 : 6.0) * D;
}

/** Magnitude in dB of a section at angular frequency w. */
double sectionDb (const BiquadCoefficients& s, double w)
{
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    const auto h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return 20.0 * std::log10 (std::max (std::abs (h), 1.0e-12));
}

/** The cookbook shelf with slope 1 (Q 1/sqrt 2). */
BiquadCoefficients cookbookShelf (double fs, double f, double gainDb, bool highShelf)
{
    if (std::abs (gainDb) < 1.0e-7)
        return {};
    const auto w = 2.0 * pi * std::min (f, 0.49 * fs) / fs;
    const auto A = std::pow (10.0, gainDb / 40.0), c = std::cos (w), r = std::sqrt (2.0) * std::sqrt (A) * std::sin (w);
    const auto s = highShelf ? 1.0 : -1.0;
    const auto a0 = (A + 1) - s * (A - 1) * c + r;
    return { A * ((A + 1) + s * (A - 1) * c + r) / a0, -2.0 * s * A * ((A - 1) + s * (A + 1) * c) / a0,
             A * ((A + 1) + s * (A - 1) * c - r) / a0, 2.0 * s * ((A - 1) - s * (A + 1) * c) / a0, ((A + 1) - s * (A - 1) * c - r) / a0 };
}

struct NobleCase
{
    const char* name;
    double sampleRate;
    Bands gains, frequencies, qScales;
};

void PrintTo (const NobleCase& c, std::ostream* os)
{
    *os << c.name << " at " << c.sampleRate << " Hz";
}

const NobleCase nobleCases[] = {
    { "foundation boost alone", 48000.0, { 3, 0, 0, 0 }, { 70, 470, 2700, 10000 }, { 1, 1, 1, 1 } },
    { "all boosts", 44100.0, { 6, 4, 2.5, 9 }, { 100, 800, 3000, 12000 }, { 1, 0.7, 1.4, 1 } },
    { "mixed boosts and cuts", 96000.0, { -5, 7, -3, 11 }, { 45, 300, 1500, 6000 }, { 1.2, 1, 0.5, 2 } },
    { "all cuts, band edges", 48000.0, { -12, -9, -1, -7 }, { 450, 2500, 600, 2000 }, { 1, 3, 1, 0.6 } },
    { "cut body between boosts", 38000.0, { 5, -6, 4, 2 }, { 180, 1100, 5000, 15000 }, { 1, 1, 1, 1 } },
    { "heavy activity", 192000.0, { 12, 10, 8, 12 }, { 60, 600, 2000, 18000 }, { 0.5, 1, 1, 1 } },
};

class NobleSections : public ::testing::TestWithParam<NobleCase>
{
};

void expectSection (const BiquadCoefficients& actual, const BiquadCoefficients& expected, const char* what, int band)
{
    constexpr double tolerance = 2.0e-6;
    EXPECT_NEAR (actual.b0, expected.b0, tolerance) << what << ", band " << band;
    EXPECT_NEAR (actual.b1, expected.b1, tolerance) << what << ", band " << band;
    EXPECT_NEAR (actual.b2, expected.b2, tolerance) << what << ", band " << band;
    EXPECT_NEAR (actual.a1, expected.a1, tolerance) << what << ", band " << band;
    EXPECT_NEAR (actual.a2, expected.a2, tolerance) << what << ", band " << band;
}

} // namespace

TEST_P (NobleSections, PhaseSectionsAreTheWeightedAllPassBlend)
{
    const auto& c = GetParam();
    const auto set = design::buildCoefficientSet (c.sampleRate, MusicalEqMode::NOBLE, c.gains, c.frequencies, c.qScales);
    const auto lambda = phaseAmount (c.sampleRate, c.gains);

    expectSection (set.sections[design::foundationPhaseSection], phaseBlend (c.sampleRate, c.frequencies[0], lambda), "foundation phase", 0);
    expectSection (set.sections[design::bodyPhaseSection], phaseBlend (c.sampleRate, c.frequencies[1], lambda), "body phase", 1);
}

TEST_P (NobleSections, CompanionBellsFollowTheCrossBandWeights)
{
    const auto& c = GetParam();
    const auto set = design::buildCoefficientSet (c.sampleRate, MusicalEqMode::NOBLE, c.gains, c.frequencies, c.qScales);
    const auto values = companions (c.gains, c.frequencies);

    for (int i = 0; i < 4; ++i)
    {
        const auto p = profile (i, c.frequencies[(size_t) i]);
        expectSection (set.sections[(size_t) design::companionASection + (size_t) i], cookbookBell (c.sampleRate, p.aHz, 0.7, values[(size_t) i][0]),
                       "companion A", i);
        expectSection (set.sections[(size_t) design::companionBSection + (size_t) i], cookbookBell (c.sampleRate, p.bHz, 0.55, values[(size_t) i][1]),
                       "companion B", i);
    }
}

TEST_P (NobleSections, SkirtAndMainSectionsFollowTheReshapedGainAndQ)
{
    const auto& c = GetParam();
    const auto set = design::buildCoefficientSet (c.sampleRate, MusicalEqMode::NOBLE, c.gains, c.frequencies, c.qScales);

    for (int i = 0; i < 4; ++i)
    {
        const auto g = (double) c.gains[(size_t) i], f = (double) c.frequencies[(size_t) i];
        const auto Qn = std::clamp (c.qScales[(size_t) i] * (baseQ[(size_t) i] + 0.6 * shapeT (g)), 0.3, 5.0);
        const auto Gn = mainGainDb (g);

        const auto skirt = g >= 0.0 ? cookbookBell (c.sampleRate, f, std::clamp (0.45 * Qn, 0.3, 5.0), 0.3 * Gn)
                                    : cookbookBell (c.sampleRate, i == 3 ? std::max (200.0, 0.1 * f) : std::min (8000.0, 4.0 * f), 0.6, 0.1 * Gn);
        expectSection (set.sections[(size_t) design::skirtSection + (size_t) i], skirt, "skirt", i);

        // The matched designs themselves are pinned by their own tests; here only the NOBLE
        // reshaping of gain and Q that feeds them.
        const auto boost = g >= 0.0;
        const auto main = i == 1 || i == 2
                              ? slvx4820::dsp::matchedBellCoefficients (c.sampleRate, (float) f, (float) (Qn * (boost ? 0.7 : 1.1)), (float) Gn)
                              : slvx4820::dsp::matchedShelfCoefficients (c.sampleRate, (float) f, (float) (Qn * (boost ? 0.85 : 1.05)), (float) Gn, i == 3);
        expectSection (set.sections[(size_t) design::mainSection + (size_t) i], main, "main", i);
    }
}

// Each band's level correction makes up what its own sections (main, skirt, its companions
// alone, its share of both phase sections) leave short of the requested gain at the band's
// reference point: the centre of a bell, DC for the low shelf, Nyquist for the high shelf.
TEST_P (NobleSections, CorrectionMakesUpTheBandsOwnShortfall)
{
    const auto& c = GetParam();
    const auto fs = c.sampleRate;
    const auto set = design::buildCoefficientSet (fs, MusicalEqMode::NOBLE, c.gains, c.frequencies, c.qScales);
    const auto E = fs >= 44100.0 ? 1.0 : fs > 32000.0 ? std::pow ((fs - 32000.0) / 12100.0, 2.0) * (3.0 - 2.0 * (fs - 32000.0) / 12100.0) : 0.0;

    for (int i = 0; i < 4; ++i)
    {
        const auto g = (double) c.gains[(size_t) i], f = (double) c.frequencies[(size_t) i];
        Bands alone {};
        alone[(size_t) i] = c.gains[(size_t) i];
        const auto solo = companions (alone, c.frequencies)[(size_t) i];
        const auto p = profile (i, f);
        const auto share = std::min (1.0, std::clamp (shapeT (g) * phaseWeights[(size_t) i], 0.0, 1.0) * E);
        const auto w = 2.0 * pi * (i == 0 ? 0.0 : i == 3 ? 0.5 : f / fs);

        const auto sum = sectionDb (set.sections[(size_t) design::mainSection + (size_t) i], w)
                       + sectionDb (set.sections[(size_t) design::skirtSection + (size_t) i], w)
                       + sectionDb (cookbookBell (fs, p.aHz, 0.7, solo[0]), w) + sectionDb (cookbookBell (fs, p.bHz, 0.55, solo[1]), w)
                       + sectionDb (phaseBlend (fs, c.frequencies[0], share), w) + sectionDb (phaseBlend (fs, c.frequencies[1], share), w);
        const auto correction = std::clamp (g - sum, -12.0, 12.0);

        const auto expected = i == 1 || i == 2 ? cookbookBell (fs, f, std::clamp (1.35 * c.qScales[(size_t) i], 0.3, 5.0), correction)
                                               : cookbookShelf (fs, f, correction, i == 3);
        expectSection (set.sections[(size_t) design::correctionSection + (size_t) i], expected, "correction", i);
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, NobleSections, ::testing::ValuesIn (nobleCases));
