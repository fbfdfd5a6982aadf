/*
 * Measures what the input filters do to audio and compares it with the response curve the same
 * class computes and with known filter figures. On the measured side, a mono filter pair is
 * prepared for a rate and driven with an impulse under some settings, and the recorded output is
 * read in decibels at chosen frequencies. The curve comes from InputFilters::evaluateResponseDb,
 * which is called without a prepared object. Parameterised suites spread the checks over rates,
 * corners and slopes, and the closing plain tests question the curve alone at extreme frequencies
 * and rates. In the settings, a frequency of 0 switches a side off.
 */
#include "FilterMeasurement.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using slvx4820::dsp::InputFilters;
using selvane::test::FilterSettings;

namespace
{

// The lowest rate exercises the corner limit: at 8000 Hz it lies at 0.49 * 8000 = 3920 Hz, so
// low-pass settings of 10000 and 20000 Hz both end up there.
constexpr double sampleRates[] = { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };

// At 48 kHz this gives 19200 samples. With a Q of 1, a 20 Hz section decays as exp (-pi * 20 * t),
// which is about 1e-11 after 0.4 s.
size_t decayedLength (double sampleRate)
{
    // Long enough for the slowest setting (20 Hz at 18 dB/oct) to decay far below the
    // tolerance at every rate.
    return (size_t) (0.4 * sampleRate);
}

std::string rateName (double sampleRate)
{
    // The cast removes the decimal point std::to_string would print for a double; GoogleTest
    // accepts just letters, digits and underscores in a parameter name.
    return std::to_string ((int) sampleRate) + "Hz";
}

/** Prepares a mono filter pair at the rate. */
InputFilters makeFilters (double sampleRate)
{
    InputFilters filters;
    slvx4820::dsp::prepareInputFilters (filters, sampleRate, 1);
    return filters;
}

//==============================================================================
// The drawn curve must be the response the audio gets: measured from the impulse response of
// the audio path after a glide from other settings has settled.
struct ResponseCase
{
    double sampleRate;
    FilterSettings settings;
};

class AudioPathMatchesResponse : public ::testing::TestWithParam<ResponseCase>
{
};

TEST_P (AudioPathMatchesResponse, WithinFiveHundredthsOfADecibel)
{
    const auto [sampleRate, settings] = GetParam();
    auto filters = makeFilters (sampleRate);

    // Start elsewhere, so the measurement is of where the glides end rather than of a jump.
    const FilterSettings elsewhere { settings.hpfHz > 100.0f || settings.hpfHz == 0.0f ? 40.0f : 300.0f,
                                     settings.lpfHz > 10000.0f || settings.lpfHz == 0.0f ? 5000.0f : 15000.0f,
                                     ! settings.slope18 };
    // In these starting settings both sides are on and the slope is the opposite one, so an off
    // side has to fade out as well. For { 20, 0, false } the path starts from { 300, 5000, true }:
    // the high-pass sweeps down, the low-pass fades and the slope changes.
    selvane::test::settle (filters, elsewhere, sampleRate);
    selvane::test::settle (filters, settings, sampleRate);

    const auto impulse = selvane::test::impulseResponse (filters, settings, decayedLength (sampleRate));

    std::vector<double> frequencies;
    // The grid is geometric, about two points per octave. At 8000 Hz it holds 18 values from 10 to
    // about 3049 Hz, as the next one, about 4269 Hz, lies beyond the limit of 3920 Hz.
    for (double f = 10.0; f < 0.49 * sampleRate; f *= 1.4)
        frequencies.push_back (f);

    // The grid steps over the corners, so they are added by hand. An off side has none, and a
    // corner at or above 0.49 * rate is left out: 8000 Hz is skipped at a rate of 8000 Hz, while
    // 3000 Hz is kept.
    for (const auto corner : { settings.hpfHz, settings.lpfHz })
        if (corner > 0.0f && corner < 0.49 * sampleRate)
            frequencies.push_back (corner);

    for (const auto f : frequencies)
    {
        const auto expected = InputFilters::evaluateResponseDb (settings.hpfHz, settings.lpfHz, settings.slope18,
                                                                sampleRate, (float) f);
        const auto measured = selvane::test::magnitudeDb (impulse, f, sampleRate);

        // Very deep in the stop band rounding can dominate the measured value, so a match to 0.05
        // dB would mean little. An expected -130 dB then asks just for a measurement under -95 dB,
        // which leaves 5 dB of slack at the switch-over.
        if (expected > -100.0f)
            EXPECT_NEAR (measured, expected, 0.05) << "at " << f << " Hz";
        else
            EXPECT_LT (measured, -95.0) << "at " << f << " Hz";
    }
}

std::vector<ResponseCase> responseCases()
{
    const FilterSettings settings[] = {
        { 20.0f, 0.0f, false }, { 20.0f, 0.0f, true },       { 400.0f, 0.0f, false },
        { 400.0f, 0.0f, true }, { 0.0f, 3000.0f, false },    { 0.0f, 3000.0f, true },
        { 0.0f, 20000.0f, true }, { 80.0f, 8000.0f, false }, { 250.0f, 12000.0f, true },
    };

    std::vector<ResponseCase> cases;

    // Six rates times nine settings give 54 cases.
    for (const auto rate : sampleRates)
        for (const auto& s : settings)
            cases.push_back ({ rate, s });

    return cases;
}

// The slope must be part of the name: { 20, 0 } occurs with both slopes, and GoogleTest rejects
// duplicate names. One result is 8000Hz_hp20_lp0_12.
INSTANTIATE_TEST_SUITE_P (RatesCornersSlopes, AudioPathMatchesResponse, ::testing::ValuesIn (responseCases()),
                          [] (const auto& testInfo)
                          {
                              const auto& s = testInfo.param.settings;
                              return rateName (testInfo.param.sampleRate) + "_hp" + std::to_string ((int) s.hpfHz)
                                   + "_lp" + std::to_string ((int) s.lpfHz) + (s.slope18 ? "_18" : "_12");
                          });

//==============================================================================
// At 12 dB/oct each side is a Butterworth section: -3 dB exactly at its corner, which must stay
// within 1 % of the setting at every rate (the corner is limited to 0.49 x the rate).
struct CornerCase
{
    double sampleRate;
    // Selects the side under test; the other one is switched off.
    bool highPass;
    float frequencyHz;
};

class TwelveDbCorner : public ::testing::TestWithParam<CornerCase>
{
};

TEST_P (TwelveDbCorner, IsMinusThreeDecibelsWithinOnePercent)
{
    const auto [sampleRate, highPass, frequencyHz] = GetParam();
    const FilterSettings settings { highPass ? frequencyHz : 0.0f, highPass ? 0.0f : frequencyHz, false };
    // The measurement has to follow the limit too: 20000 Hz at a rate of 8000 Hz is checked at
    // 3920 Hz, but at 44100 Hz it stays 20000 Hz because the limit is 21609 Hz.
    const auto corner = std::min ((double) frequencyHz, 0.49 * sampleRate);

    auto filters = makeFilters (sampleRate);
    const auto impulse = selvane::test::impulseResponse (filters, settings, decayedLength (sampleRate));
    // About -3.0103 dB, the exact value behind the usual "-3 dB".
    const auto halfPowerDb = -10.0 * std::log10 (2.0);

    EXPECT_NEAR (selvane::test::magnitudeDb (impulse, corner, sampleRate), halfPowerDb, 0.02);

    // The half-power crossing must lie between these two points, which is what the one percent
    // means. Even for the limited corner of 3920 Hz the upper point is 3959.2 Hz, still under the
    // Nyquist frequency of 4000 Hz.
    const auto below = selvane::test::magnitudeDb (impulse, corner / 1.01, sampleRate);
    const auto above = selvane::test::magnitudeDb (impulse, corner * 1.01, sampleRate);

    // A high-pass rises through its corner and a low-pass falls through it, so the two
    // inequalities swap.
    if (highPass)
    {
        EXPECT_LT (below, halfPowerDb);
        EXPECT_GT (above, halfPowerDb);
    }
    else
    {
        EXPECT_GT (below, halfPowerDb);
        EXPECT_LT (above, halfPowerDb);
    }
}

std::vector<CornerCase> cornerCases()
{
    std::vector<CornerCase> cases;

    for (const auto rate : sampleRates)
    {
        for (const auto hz : { 20.0f, 100.0f, 400.0f })
            cases.push_back ({ rate, true, hz });

        for (const auto hz : { 3000.0f, 10000.0f, 20000.0f })
            cases.push_back ({ rate, false, hz });
    }

    return cases;
}

INSTANTIATE_TEST_SUITE_P (RatesAndCorners, TwelveDbCorner, ::testing::ValuesIn (cornerCases()),
                          [] (const auto& testInfo)
                          {
                              return rateName (testInfo.param.sampleRate) + (testInfo.param.highPass ? "_hp" : "_lp")
                                   + std::to_string ((int) testInfo.param.frequencyHz);
                          });

//==============================================================================
// Far from the corner the response falls by 12 or 18 dB per octave.
struct SlopeCase
{
    double sampleRate;
    bool highPass;
    bool slope18;
};

class AsymptoticSlope : public ::testing::TestWithParam<SlopeCase>
{
};

TEST_P (AsymptoticSlope, FallsByTheSlopePerOctave)
{
    const auto [sampleRate, highPass, slope18] = GetParam();
    const auto corner = highPass ? 400.0f : 3000.0f;
    const FilterSettings settings { highPass ? corner : 0.0f, highPass ? 0.0f : corner, slope18 };

    auto filters = makeFilters (sampleRate);
    const auto impulse = selvane::test::impulseResponse (filters, settings, decayedLength (sampleRate));

    // An octave well into the stop band (for the low-pass far enough below the Nyquist
    // frequency that the bilinear transform's warping does not steepen it).
    const auto near = highPass ? corner / 8.0 : corner * 4.0;
    // The pairs are 50 and 25 Hz for the high-pass, 12000 and 24000 Hz for the low-pass. An ideal
    // 12 dB/oct high-pass is down 36.12 dB at corner / 8 and 48.16 dB at corner / 16, so near
    // minus far is a positive 12.04 dB.
    const auto far = highPass ? corner / 16.0 : corner * 8.0;
    const auto perOctave = selvane::test::magnitudeDb (impulse, near, sampleRate)
                         - selvane::test::magnitudeDb (impulse, far, sampleRate);

    EXPECT_NEAR (perOctave, slope18 ? 18.0 : 12.0, 0.5);

    if (highPass)
    {
        // A decade below the corner: about 40 dB down at 12 dB/oct, about 60 dB at 18 dB/oct.
        EXPECT_NEAR (selvane::test::magnitudeDb (impulse, corner / 10.0, sampleRate), slope18 ? -60.0 : -40.0, 1.0);
    }
}

// The low-pass cases need the high rate: their far point of 24000 Hz would be the Nyquist
// frequency itself at 48000 Hz.
INSTANTIATE_TEST_SUITE_P (Slopes, AsymptoticSlope,
                          ::testing::Values (SlopeCase { 48000.0, true, false }, SlopeCase { 48000.0, true, true },
                                             SlopeCase { 384000.0, false, false }, SlopeCase { 384000.0, false, true },
                                             SlopeCase { 384000.0, true, true }));

//==============================================================================
// Settings outside the ranges are limited, and anything that is not a positive finite
// frequency switches a side off; the audio path and the curve agree on both.
struct EquivalentSettingsCase
{
    // Becomes the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    double sampleRate;
    FilterSettings given;
    FilterSettings equivalent;
};

class EquivalentSettings : public ::testing::TestWithParam<EquivalentSettingsCase>
{
};

TEST_P (EquivalentSettings, GiveIdenticalAudioAndCurves)
{
    const auto& c = GetParam();

    // Two separate filter pairs, so that neither run inherits filter memory from the other; the
    // exact comparison below depends on equal histories.
    auto givenFilters = makeFilters (c.sampleRate);
    auto equivalentFilters = makeFilters (c.sampleRate);
    const auto length = (size_t) (0.05 * c.sampleRate);

    // Compares 2400 samples at 48 kHz for exact equality: a limited setting has to give the very
    // same output as the limit, not a close one. A NaN sample on both sides would still fail,
    // since NaN is unequal to itself.
    EXPECT_EQ (selvane::test::impulseResponse (givenFilters, c.given, length),
               selvane::test::impulseResponse (equivalentFilters, c.equivalent, length));

    for (const auto f : { 10.0f, 30.0f, 200.0f, 1000.0f, 3500.0f, 15000.0f })
        EXPECT_EQ (InputFilters::evaluateResponseDb (c.given.hpfHz, c.given.lpfHz, c.given.slope18, c.sampleRate, f),
                   InputFilters::evaluateResponseDb (c.equivalent.hpfHz, c.equivalent.lpfHz, c.equivalent.slope18,
                                                     c.sampleRate, f))
            << "at " << f << " Hz";
}

constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// The pairs pin the ranges to 20..400 Hz for the high-pass and 3000..20000 Hz for the low-pass.
// Infinity means off; treating it as a value above the range would have given a 400 Hz high-pass
// instead.
INSTANTIATE_TEST_SUITE_P (
    LimitsAndOff, EquivalentSettings,
    ::testing::Values (EquivalentSettingsCase { "HighPassBelowRange", 48000.0, { 10.0f, 0.0f, true }, { 20.0f, 0.0f, true } },
                       EquivalentSettingsCase { "HighPassAboveRange", 48000.0, { 1000.0f, 0.0f, false }, { 400.0f, 0.0f, false } },
                       EquivalentSettingsCase { "LowPassBelowRange", 48000.0, { 0.0f, 1000.0f, false }, { 0.0f, 3000.0f, false } },
                       EquivalentSettingsCase { "LowPassAboveRange", 48000.0, { 0.0f, 22000.0f, true }, { 0.0f, 20000.0f, true } },
                       EquivalentSettingsCase { "NegativeIsOff", 48000.0, { -50.0f, 5000.0f, false }, { 0.0f, 5000.0f, false } },
                       EquivalentSettingsCase { "NanIsOff", 48000.0, { 100.0f, nan, true }, { 100.0f, 0.0f, true } },
                       EquivalentSettingsCase { "InfinityIsOff", 48000.0, { inf, 5000.0f, true }, { 0.0f, 5000.0f, true } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (InputFiltersResponseFunction, BothOffIsFlat)
{
    // The slope flag is set on purpose: with both sides off it must not change the exact 0 dB.
    for (const auto f : { 5.0f, 100.0f, 1000.0f, 20000.0f })
        EXPECT_EQ (InputFilters::evaluateResponseDb (0.0f, 0.0f, true, 48000.0, f), 0.0f);
}

TEST (InputFiltersResponseFunction, NeverBelowItsFloor)
{
    // At 5 Hz a 400 Hz high-pass at 18 dB/oct through a 3 kHz low-pass is deep, but finite.
    for (const auto f : { 0.0f, 1.0f, 5.0f, nan })
    {
        // At 0 Hz the high-pass passes nothing, and the logarithm of a zero gain is minus
        // infinity, so the floor is what keeps the result finite. A NaN frequency has to yield a
        // number too.
        const auto db = InputFilters::evaluateResponseDb (400.0f, 3000.0f, true, 384000.0, f);
        EXPECT_TRUE (std::isfinite (db));
        EXPECT_GE (db, -240.0f);
    }
}

TEST (InputFiltersResponseFunction, UnusableRateCountsAsFortyEightKilohertz)
{
    // 4000 Hz is positive and still counts as unusable, whereas 8000 Hz is used as given in the
    // suites above.
    const auto reference = InputFilters::evaluateResponseDb (100.0f, 5000.0f, false, 48000.0, 1000.0f);

    for (const auto rate : { 0.0, 4000.0, -48000.0, (double) nan })
        EXPECT_EQ (InputFilters::evaluateResponseDb (100.0f, 5000.0f, false, rate, 1000.0f), reference);
}

} // namespace
