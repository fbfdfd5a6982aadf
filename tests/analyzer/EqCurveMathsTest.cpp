/*
 * Checks the maths behind the EQ graph: response curves and their peak, the dB and frequency axes,
 * the frequency text, and the search for a band gain that changes the response by a requested
 * amount. Curve and gain results are compared with direct calls to the DSP response functions, so
 * a graph that drifts from them fails here. boostedEq gives the parameterised curve and gain tests
 * a setting with overlapping bands, while most of the single tests build their own. The curve
 * tests also tie the returned peak to dbRangeForPeak, which turns it into the height of the scale.
 */
#include "ui/analyzer/EqAnalyzer.h"
#include "ui/analyzer/EqCurveMaths.h"
#include "ui/workspace/FrequencyText.h"

#include "dsp/InputFilters.h"
#include "state/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace slvx4820;
using slvx4820::ui::CurveSettings;
using slvx4820::ui::ResponseCurves;

// Four bands with boosts and a cut spread over the spectrum. Mode and bypass keep their defaults,
// so a test that depends on them sets them on the returned copy.
dsp::MusicalEqParameters boostedEq()
{
    dsp::MusicalEqParameters eq;
    eq.bands[0] = { 6.0f, 90.0f, 1.0f };
    eq.bands[1] = { -4.5f, 520.0f, 1.8f };
    eq.bands[2] = { 9.0f, 3100.0f, 0.6f };
    eq.bands[3] = { 3.0f, 12000.0f, 1.0f };
    return eq;
}

//==============================================================================
struct CurveCase
{
    const char* name;
    double sampleRate;
    int currentMode;
    bool compare;
    float hpfHz, lpfHz;
    bool slope18;
    bool globalBypass;
    bool eqBypass;
};

class ResponseCurvesTest : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P (ResponseCurvesTest, EqualDirectCallsOfBothResponseFunctions)
{
    const auto& c = GetParam();

    CurveSettings settings;
    settings.eq = boostedEq();
    // Global bypass is folded into the EQ's own bypass because the expected values below come from
    // this same eq; otherwise the direct call would still report the bands.
    settings.eq.bypass = c.eqBypass || c.globalBypass;
    settings.hpfHz = c.hpfHz;
    settings.lpfHz = c.lpfHz;
    settings.slope18 = c.slope18;
    settings.globalBypass = c.globalBypass;
    settings.sampleRate = c.sampleRate;
    settings.maxFrequencyHz = ui::maxFrequencyForRate (c.sampleRate);
    settings.currentMode = c.currentMode;
    settings.compare = c.compare;

    // Marker value for curves that are not shown: finding it intact afterwards proves that
    // computeResponseCurves did not write to them.
    constexpr float untouched = 1234.5f;
    ResponseCurves curves;
    for (auto& curve : curves)
        curve.fill (untouched);

    const auto peak = ui::computeResponseCurves (settings, curves);

    // The peak starts at the smallest scale, 18 dB, and grows only when a shown EQ curve goes
    // beyond that.
    float expectedPeak = 18.0f;

    for (int mode = 0; mode < ui::eqCharacterCount; ++mode)
    {
        // With compare off just the current character is drawn, so nobleAlone must leave curves 1
        // and 2 untouched; with compare on all of them are filled.
        const bool shown = mode == c.currentMode || c.compare;
        auto eq = settings.eq;
        eq.mode = (dsp::MusicalEqMode) mode;

        for (int i = 0; i < ui::curvePointCount; ++i)
        {
            // Point frequencies depend on the top of the axis, so this must be the same maximum
            // that was handed over in the settings.
            const auto f = ui::curveFrequencyHz (i, settings.maxFrequencyHz);
            const auto value = curves[(size_t) mode][(size_t) i];

            if (! shown)
            {
                ASSERT_EQ (value, untouched) << "mode " << mode;
                continue;
            }

            const auto filterDb = c.globalBypass ? 0.0f
                                                 : dsp::InputFilters::evaluateResponseDb (c.hpfHz, c.lpfHz, c.slope18, c.sampleRate, f);
            // The EQ part is limited to 72 dB either way before the filters are added. The filter
            // part is not limited, so the sum can lie below -72 dB.
            const auto eqDb = std::clamp (dsp::MusicalEq::evaluateCombinedResponseDb (eq, c.sampleRate, f), -72.0f, 72.0f);
            // Exact equality is intended: the curve has to come from the same float functions,
            // added as filter plus EQ, not from an approximation of them.
            ASSERT_EQ (value, filterDb + eqDb) << "mode " << mode << " point " << i;
            // Only the EQ part counts towards the peak, in either direction, so a cut widens the
            // scale as much as a boost and a filter slope never does.
            expectedPeak = std::max (expectedPeak, std::abs (eqDb));
        }
    }

    EXPECT_EQ (peak, expectedPeak);

    // The loop above would also pass if the direct EQ call returned something other than zero
    // under bypass, so flatness is checked on its own.
    if (c.globalBypass)
        for (auto v : curves[(size_t) c.currentMode])
            ASSERT_EQ (v, 0.0f);
}

// The names become part of the gtest test names, so they must be unique and use only letters,
// digits and underscores. In lowRate the axis ends at 3920 Hz, well below the 12 kHz band.
INSTANTIATE_TEST_SUITE_P (Settings, ResponseCurvesTest, ::testing::Values (
    CurveCase { "nobleAlone", 48000.0, 0, false, 0.0f, 0.0f, false, false, false },
    CurveCase { "consoleWithFilters", 48000.0, 1, false, 120.0f, 9000.0f, false, false, false },
    CurveCase { "pureCompare18", 44100.0, 2, true, 400.0f, 3000.0f, true, false, false },
    CurveCase { "compareAt96k", 96000.0, 0, true, 20.0f, 20000.0f, false, false, false },
    CurveCase { "filtersOnlyUnderEqBypass", 32000.0, 1, true, 80.0f, 12000.0f, true, false, true },
    CurveCase { "globalBypassIsFlat", 48000.0, 0, true, 200.0f, 5000.0f, false, true, false },
    CurveCase { "lowRate", 8000.0, 2, false, 60.0f, 0.0f, false, false, false }),
    [] (const auto& info) { return std::string (info.param.name); });

// Steep filters pull the curve below -40 dB at its first point, 20 Hz, yet the peak stays at 18 dB
// because filter cuts are left out of it. Reading curve 0 relies on character 0 being the default.
TEST (ResponseCurves, DeepFilterCutAloneKeepsTheNarrowestScale)
{
    CurveSettings settings;
    settings.hpfHz = 400.0f;
    settings.lpfHz = 3000.0f;
    settings.slope18 = true;

    ResponseCurves curves {};
    const auto peak = ui::computeResponseCurves (settings, curves);

    EXPECT_LT (curves[0][0], -40.0f);
    EXPECT_EQ (peak, 18.0f);
    EXPECT_EQ (ui::dbRangeForPeak (peak), 18.0f);
}

// Takes the scale past its minimum with real curves. The peak can equal the largest curve value
// only because the default settings add no filter response and the biggest excursion is a boost.
TEST (ResponseCurves, AllBandsBoostingWidenTheScaleToTheNextSixDb)
{
    CurveSettings settings;
    for (auto& band : settings.eq.bands)
        band.amountDb = 12.0f;

    // Crowded together and wide, the boosts add up.
    settings.eq.bands[0].frequencyHz = 450.0f;
    settings.eq.bands[1].frequencyHz = 450.0f;
    settings.eq.bands[2].frequencyHz = 600.0f;
    settings.eq.bands[3].frequencyHz = 2000.0f;
    settings.eq.bands[1].qScale = 0.3f / 0.71f;
    settings.eq.bands[2].qScale = 0.3f / 0.71f;

    ResponseCurves curves {};
    const auto peak = ui::computeResponseCurves (settings, curves);

    const auto largest = *std::max_element (curves[0].begin(), curves[0].end());
    EXPECT_GT (largest, 24.0f);
    EXPECT_EQ (peak, largest);
    // Next multiple of 6 dB: a largest value of 31 dB would give 31 / 6 = 5.17, rounded up to 6,
    // so a range of 36 dB.
    EXPECT_EQ (ui::dbRangeForPeak (peak), std::ceil (largest / 6.0f) * 6.0f);
}

//==============================================================================
TEST (EqScale, DbRangeRule)
{
    struct Case { float peakDb, rangeDb; };

    // The range is the peak rounded up to a multiple of 6 dB and kept between 18 and 72. A peak of
    // 18 stays at 18 while 18.01 already needs 24, and 144 is limited to 72.
    for (const auto& c : { Case { 0.0f, 18.0f }, Case { 12.0f, 18.0f }, Case { 18.0f, 18.0f },
                           Case { 18.01f, 24.0f }, Case { 19.0f, 24.0f }, Case { 40.0f, 42.0f },
                           Case { 66.5f, 72.0f }, Case { 72.0f, 72.0f }, Case { 144.0f, 72.0f } })
        EXPECT_EQ (ui::dbRangeForPeak (c.peakDb), c.rangeDb) << c.peakDb;
}

TEST (EqScale, TopFrequencyRule)
{
    struct Case { double rate; float topHz; };

    // The top is 0.49 times the sample rate, at most 20 kHz: 8000 x 0.49 = 3920, while 44100 x
    // 0.49 = 21609 is limited to 20000.
    for (const auto& c : { Case { 8000.0, 3920.0f }, Case { 16000.0, 7840.0f }, Case { 32000.0, 15680.0f },
                           Case { 44100.0, 20000.0f }, Case { 48000.0, 20000.0f }, Case { 96000.0, 20000.0f },
                           Case { 384000.0, 20000.0f } })
    {
        EXPECT_FLOAT_EQ (ui::maxFrequencyForRate (c.rate), c.topHz) << c.rate;
        EXPECT_FLOAT_EQ (ui::curveFrequencyHz (0, c.topHz), 20.0f);
        EXPECT_FLOAT_EQ (ui::curveFrequencyHz (384, c.topHz), c.topHz);
    }

    // Geometric spacing: the middle point is the geometric mean of the ends.
    EXPECT_NEAR (ui::curveFrequencyHz (192, 20000.0f), std::sqrt (20.0f * 20000.0f), 0.05f);
}

//==============================================================================
TEST (AnalyzerText, FrequenciesAndReadOutNumbersIgnoreTheLocale)
{
    struct Case { float hz; const char* text; };

    // Unit and decimals follow from the value before rounding: 9999 Hz is still below 10 kHz, so
    // it gets two decimals and reads 10.00 kHz, while 10000 Hz gets one and reads 10.0 kHz.
    const Case cases[] = { { 80.0f, "80 Hz" }, { 999.4f, "999 Hz" }, { 20.0f, "20 Hz" },
                           { 1000.0f, "1.00 kHz" }, { 2700.0f, "2.70 kHz" }, { 9999.0f, "10.00 kHz" },
                           { 10000.0f, "10.0 kHz" }, { 12000.0f, "12.0 kHz" }, { 15680.0f, "15.7 kHz" } };

    for (const auto& c : cases)
        EXPECT_EQ (ui::EqAnalyzer::formatHz (c.hz), juce::String (c.text)) << c.hz;

    // The same cases run before this object exists and again while it lives, so both locales must
    // produce the same text with a decimal point.
    slvx4820::test::CommaDecimalLocale comma;
    ASSERT_TRUE (comma.available());

    for (const auto& c : cases)
        EXPECT_EQ (ui::EqAnalyzer::formatHz (c.hz), juce::String (c.text)) << "comma locale " << c.hz;

    EXPECT_EQ (ui::formatFixedDecimals (3.5, 1), "3.5");
    EXPECT_EQ (ui::formatFixedDecimals (-0.71, 2), "-0.71");
}

//==============================================================================
struct GainCase
{
    dsp::MusicalEqMode mode;
    size_t band;
    float startDb;
    float deltaDb;
};

class GainForResponseTest : public ::testing::TestWithParam<GainCase>
{
};

// Computes independently whether the requested change can be reached, then expects either the
// response to land on the target or the plain fallback gain. The returned gain must stay within
// the limits in both cases.
TEST_P (GainForResponseTest, LandsOnAReachableTargetOrFallsBackToTheRequestedChange)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    const auto maxHz = ui::maxFrequencyForRate (rate);

    auto eq = boostedEq();   // neighbours overlap, so the band's own gain is not the whole story
    eq.mode = c.mode;
    eq.bands[c.band].amountDb = c.startDb;

    const auto f = std::min (maxHz, eq.bands[c.band].frequencyHz);
    // Combined response of all bands at the measuring frequency with just the tested band's gain
    // replaced; eq itself stays unchanged.
    const auto responseAt = [&] (float gain)
    {
        auto p = eq;
        p.bands[c.band].amountDb = gain;
        return dsp::MusicalEq::evaluateCombinedResponseDb (p, rate, f);
    };

    const auto base = responseAt (c.startDb);
    const auto target = base + c.deltaDb;
    // The far end of the search lies four times the requested change away, within the limits: from
    // 4.5 dB with +3 dB that is 16.5, limited to 12. A target outside the responses at the two
    // ends counts as unreachable.
    const auto farEnd = responseAt (std::clamp (c.startDb + 4.0f * c.deltaDb, -12.0f, 12.0f));
    const bool reachable = std::min (base, farEnd) <= target && target <= std::max (base, farEnd);

    const auto gain = ui::gainForResponse (eq, c.band, c.deltaDb, rate, maxHz, -12.0f, 12.0f);

    EXPECT_GE (gain, -12.0f);
    EXPECT_LE (gain, 12.0f);

    if (reachable)
    {
        // The tolerance applies to the resulting response, not to the gain, since overlapping
        // bands and the band's shape make the two differ.
        EXPECT_NEAR (responseAt (gain), target, 0.02f) << "gain " << gain;
    }
    else
    {
        // The fallback applies the change directly, doubled for the outer bands: band 0 at 4.5 dB
        // asked for +9 gives 22.5, limited to 12.
        const float multiplier = (c.band == 0 || c.band == 3) ? 2.0f : 1.0f;
        EXPECT_FLOAT_EQ (gain, std::clamp (c.startDb + c.deltaDb * multiplier, -12.0f, 12.0f));
    }
}

// All combinations of 3 characters, 4 bands, 5 starts and 6 changes, 360 cases. Starting at a
// limit and asking for more in the same direction covers the unreachable branch.
std::vector<GainCase> gainCases()
{
    std::vector<GainCase> cases;

    for (auto mode : { dsp::MusicalEqMode::NOBLE, dsp::MusicalEqMode::CONSOLE, dsp::MusicalEqMode::PURE })
        for (size_t band = 0; band < 4; ++band)
            for (float start : { -12.0f, -6.0f, 0.0f, 4.5f, 12.0f })
                for (float delta : { 3.0f, -3.0f, 0.4f, -0.4f, 9.0f, -9.0f })
                    cases.push_back ({ mode, band, start, delta });

    return cases;
}

INSTANTIATE_TEST_SUITE_P (CharactersBandsStartsDirections, GainForResponseTest, ::testing::ValuesIn (gainCases()));

// A change of 0.0000005 dB is treated as none: the band's gain comes back exactly, with no
// rounding from a search.
TEST (GainForResponse, TinyRequestKeepsTheGain)
{
    auto eq = boostedEq();
    EXPECT_EQ (ui::gainForResponse (eq, 2, 5.0e-7f, 48000.0, 20000.0f, -12.0f, 12.0f), eq.bands[2].amountDb);
}

TEST (GainForResponse, AtTheTopOfTheRangeTheShelfFallbackIsDoubledAndLimited)
{
    dsp::MusicalEqParameters eq;
    eq.bands[0].amountDb = 12.0f;
    eq.bands[1].amountDb = 11.0f;

    // Band 0 is already at the limit, so no more response can be had: 12 + 3 x 2 = 18, limited to
    // 12.
    EXPECT_EQ (ui::gainForResponse (eq, 0, 3.0f, 48000.0, 20000.0f, -12.0f, 12.0f), 12.0f);

    // LMF at +11 asked for far more than the last 1 dB can give: +1 dB x 1, limited.
    EXPECT_EQ (ui::gainForResponse (eq, 1, 30.0f, 48000.0, 20000.0f, -12.0f, 12.0f), 12.0f);
}

// At 32 kHz the axis ends at 15680 Hz, below the band's 18 kHz. The change of 2 dB must therefore
// appear at the end of the axis, the nearest point the graph can show.
TEST (GainForResponse, BandAboveTheAxisIsMeasuredAtTheTopOfTheAxis)
{
    constexpr double rate = 32000.0;
    const auto maxHz = ui::maxFrequencyForRate (rate);

    dsp::MusicalEqParameters eq;
    eq.bands[3].frequencyHz = 18000.0f;

    const auto gain = ui::gainForResponse (eq, 3, 2.0f, rate, maxHz, -12.0f, 12.0f);
    auto moved = eq;
    moved.bands[3].amountDb = gain;

    EXPECT_NEAR (dsp::MusicalEq::evaluateCombinedResponseDb (moved, rate, maxHz)
                     - dsp::MusicalEq::evaluateCombinedResponseDb (eq, rate, maxHz),
                 2.0f, 0.02f);
}

} // namespace
