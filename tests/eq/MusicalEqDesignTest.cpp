/*
 * Checks the numbers behind the four-band EQ without running audio: its magnitude responses, the
 * coefficient sets built from gains, frequencies and Q scales, and the helper values that feed
 * them. Response tests go through responseDb, which packs its arguments into parameters and asks
 * MusicalEq for the combined level in dB; extremeDb scans that level over a range. Other tests
 * build a coefficient set directly and compare it with a second set that must be equal to it. The
 * random walk at the end keeps one stateful designer alive and holds it to the stateless
 * buildCoefficientSet at every step.
 */
#include "EqTestHelpers.h"

#include "dsp/MusicalEqDesign.h"
#include "dsp/MusicalEqDesigner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace slvx4820::dsp
{
namespace
{
    using namespace musicalEqDesign;
    using test::allModes;
    using test::makeParameters;
    using test::modeName;

    // Band order is foundation, body, focus, air, and every four-value array here follows it.
    // These are also the frequencies that a band is expected to fall back to when its own is NaN
    // or infinite.
    constexpr std::array<float, 4> defaults { 70.0f, 470.0f, 2700.0f, 10000.0f };
    constexpr std::array<float, 4> unitQ { 1.0f, 1.0f, 1.0f, 1.0f };

    float responseDb (MusicalEqMode mode, std::array<float, 4> gains, double fs, double hz,
                      std::array<float, 4> frequencies = defaults)
    {
        return MusicalEq::evaluateCombinedResponseDb (makeParameters (mode, gains, frequencies), fs, (float) hz);
    }

    // The largest (or, with sign -1, smallest) response over a log-spaced frequency range.
    float extremeDb (MusicalEqMode mode, std::array<float, 4> gains, double fs, double fromHz, double toHz, float sign)
    {
        // The sign is applied before the comparison and again on return, so one maximum search
        // serves both ends. With sign -1, levels of -1.3 and 0.4 dB become 1.3 and -0.4; the
        // larger, 1.3, is returned as -1.3.
        auto best = -1.0e9f;
        // The step is a ratio, so the resolution is 0.5 % everywhere: 20 to 50 Hz takes about 184
        // points. The upper limit itself is usually not hit exactly.
        for (auto hz = fromHz; hz <= toHz; hz *= 1.005)
            best = std::max (best, sign * responseDb (mode, gains, fs, hz));
        return sign * best;
    }

    //==============================================================================
    struct WorkedValue
    {
        const char* what;
        MusicalEqMode mode;
        std::array<float, 4> gains;
        double sampleRate, hz, expectedDb, toleranceDb;
    };

    // Levels at a bell's centre or a shelf's end are exact design targets and get 1e-3 dB; those
    // an octave away are rounded to one decimal and get 0.1 dB. DC is asked for as 0.01 Hz because
    // a request for 0 Hz returns 0 dB whatever the settings are.
    const WorkedValue workedValues[] {
        { "PURE body bell at its centre", MusicalEqMode::PURE, { 0, 6, 0, 0 }, 48000.0, 470.0, 6.0, 1.0e-3 },
        { "PURE body bell an octave below", MusicalEqMode::PURE, { 0, 6, 0, 0 }, 48000.0, 235.0, 2.8, 0.1 },
        { "PURE body bell an octave above", MusicalEqMode::PURE, { 0, 6, 0, 0 }, 48000.0, 940.0, 2.8, 0.1 },
        { "CONSOLE body bell at its centre", MusicalEqMode::CONSOLE, { 0, 6, 0, 0 }, 48000.0, 470.0, 6.0, 1.0e-3 },
        { "CONSOLE body bell an octave below", MusicalEqMode::CONSOLE, { 0, 6, 0, 0 }, 48000.0, 235.0, 2.0, 0.1 },
        { "CONSOLE body bell an octave above", MusicalEqMode::CONSOLE, { 0, 6, 0, 0 }, 48000.0, 940.0, 2.0, 0.1 },
        { "NOBLE body bell at its centre", MusicalEqMode::NOBLE, { 0, 6, 0, 0 }, 48000.0, 470.0, 6.0, 1.0e-3 },
        { "NOBLE body bell an octave below", MusicalEqMode::NOBLE, { 0, 6, 0, 0 }, 48000.0, 235.0, 2.7, 0.1 },
        { "NOBLE foundation shelf at DC", MusicalEqMode::NOBLE, { 6, 0, 0, 0 }, 48000.0, 0.01, 6.0, 1.0e-3 },
        { "NOBLE air shelf at Nyquist", MusicalEqMode::NOBLE, { 0, 0, 0, 6 }, 48000.0, 24000.0, 6.0, 1.0e-3 },
    };

    // GoogleTest finds this overload by argument-dependent lookup and prints the description for a
    // failing case instead of the raw bytes of the struct.
    void PrintTo (const WorkedValue& c, std::ostream* os)
    {
        *os << c.what;
    }

    class WorkedValueTest : public ::testing::TestWithParam<WorkedValue>
    {
    };

    TEST_P (WorkedValueTest, ResponseMatches)
    {
        const auto& c = GetParam();
        EXPECT_NEAR (responseDb (c.mode, c.gains, c.sampleRate, c.hz), c.expectedDb, c.toleranceDb) << c.what;
    }

    INSTANTIATE_TEST_SUITE_P (Cases, WorkedValueTest, ::testing::ValuesIn (workedValues));

    TEST (MusicalEqDesign, NobleShelvesOvershootAndDipAroundTheirCorner)
    {
        // With 6 dB on the 70 Hz shelf, the level rises to 6.8 dB below the corner, then dips to
        // -1.3 dB above it before returning to flat. The third check finds the matching overshoot
        // above the air shelf's 10 kHz corner.
        EXPECT_NEAR (extremeDb (MusicalEqMode::NOBLE, { 6, 0, 0, 0 }, 48000.0, 20.0, 50.0, 1.0f), 6.8, 0.1);
        EXPECT_NEAR (extremeDb (MusicalEqMode::NOBLE, { 6, 0, 0, 0 }, 48000.0, 150.0, 400.0, -1.0f), -1.3, 0.1);
        EXPECT_NEAR (extremeDb (MusicalEqMode::NOBLE, { 0, 0, 0, 6 }, 48000.0, 12000.0, 20000.0, 1.0f), 6.5, 0.1);
    }

    TEST (MusicalEqDesign, NobleBandAloneReachesItsGainAtItsReferencePoint)
    {
        // The correction section makes up for what the main, skirt, companion and phase
        // sections leave: bells at their centre, the low shelf at DC, the high shelf at Nyquist.
        for (const auto fs : { 38000.0, 44100.0, 96000.0, 384000.0 })
            for (size_t band = 0; band < 4; ++band)
                for (const auto position : { 0.0f, 0.5f, 1.0f })
                    for (const auto g : { -12.0f, -4.5f, 1.0f, 7.5f, 12.0f })
                    {
                        // One band is active at a time. The other gains stay at zero, so the level
                        // read at the reference point comes from this band's own sections.
                        std::array<float, 4> gains {}, frequencies = defaults;
                        gains[band] = g;
                        // Moves through the band's range in equal ratios: 0 gives the minimum, 1
                        // the maximum and 0.5 the geometric mean of the two.
                        frequencies[band] = minimumFrequencies[band] * std::pow (maximumFrequencies[band] / minimumFrequencies[band], position);

                        // The low shelf is read at 0.001 Hz rather than at 0, since a request for
                        // 0 Hz is answered with 0 dB and would never show the gain.
                        const auto referenceHz = band == 0 ? 0.001 : band == 3 ? 0.5 * fs : (double) frequencies[band];
                        EXPECT_NEAR (responseDb (MusicalEqMode::NOBLE, gains, fs, referenceHz, frequencies), g, 0.01)
                            << fs << " Hz, band " << band << ", " << frequencies[band] << " Hz, " << g << " dB";
                    }
    }

    TEST (MusicalEqDesign, ResponseAgreesWithTheSectionsEvaluatedDirectly)
    {
        // Mixed signs, moved frequencies and unequal Q scales make the bands differ, so a section
        // read from the wrong band or kind would shift the sum.
        const std::array<float, 4> gains { 4.0f, -7.0f, 9.0f, -3.0f };
        const std::array<float, 4> frequencies { 120.0f, 800.0f, 4000.0f, 12000.0f };
        const std::array<float, 4> qScales { 1.0f, 2.0f, 0.5f, 1.0f };

        for (const auto fs : { 44100.0, 384000.0 })
            for (const auto mode : allModes)
            {
                const auto set = buildCoefficientSet (fs, mode, gains, frequencies, qScales);
                const auto p = makeParameters (mode, gains, frequencies, qScales);

                for (auto hz = 10.0; hz < 0.5 * fs; hz *= 1.5)
                {
                    // Sections in series multiply their magnitudes, so their levels in dB add up
                    // to the level of the whole cascade.
                    auto expected = 0.0;
                    for (size_t band = 0; band < 4; ++band)
                    {
                        expected += test::levelDb (set.sections[mainSection + band], fs, hz);
                        // The sections that accompany the main ones lie in runs of four, one run
                        // per kind and one entry per band: kind 2 of band 1 is at skirtSection +
                        // 9. A kind whose flag is off must stay out of the sum.
                        for (size_t kind = 0; kind < 4; ++kind)
                            if (set.companionEnabled[kind])
                                expected += test::levelDb (set.sections[skirtSection + 4 * kind + band], fs, hz);
                    }
                    if (set.extrasEnabled)
                        expected += test::levelDb (set.sections[foundationPhaseSection], fs, hz)
                                  + test::levelDb (set.sections[bodyPhaseSection], fs, hz);

                    EXPECT_NEAR (MusicalEq::evaluateCombinedResponseDb (p, fs, (float) hz), expected, 1.0e-3)
                        << modeName (mode) << " at " << fs << " Hz, " << hz << " Hz";
                }
            }
    }

    //==============================================================================
    TEST (MusicalEqDesign, PureAndConsoleAreSymmetricInGain)
    {
        // NOBLE is left out because its companions do not mirror boosts and cuts; the companion
        // test below expects more than 1 dB of dip for its 6 dB boosts but only about 0.1 dB of
        // lift for a 6 dB cut.
        for (const auto mode : { MusicalEqMode::PURE, MusicalEqMode::CONSOLE })
            for (size_t band = 0; band < 4; ++band)
                for (const auto g : { 0.5f, 3.0f, 6.0f, 12.0f })
                {
                    std::array<float, 4> boost {}, cut {};
                    boost[band] = g;
                    cut[band] = -g;

                    for (auto hz = 20.0; hz < 24000.0; hz *= 1.25)
                        EXPECT_NEAR (responseDb (mode, boost, 48000.0, hz), -responseDb (mode, cut, 48000.0, hz), 1.0e-3)
                            << modeName (mode) << " band " << band << ", " << g << " dB at " << hz << " Hz";
                }
    }

    TEST (MusicalEqDesign, ResponseIsContinuousThroughZeroGain)
    {
        for (const auto mode : allModes)
            for (size_t band = 0; band < 4; ++band)
            {
                // Bells are read at their centre. The shelves are read well past their corner, at
                // 20 Hz and 20 kHz, where the level follows the gain's sign and not the opposite
                // swing near the corner.
                const auto centre = band == 0 ? 20.0 : band == 3 ? 20000.0 : (double) defaults[band];
                auto previous = 0.0f;

                // Walk from -0.1 dB to +0.1 dB: the response at the band moves in small steps
                // of the gain's sign and passes through exactly 0.
                for (auto step = -10; step <= 10; ++step)
                {
                    std::array<float, 4> gains {};
                    gains[band] = 0.01f * (float) step;
                    const auto r = responseDb (mode, gains, 48000.0, centre);

                    if (step == 0)
                    {
                        // Exact equality is intended: with all gains at zero the response must be
                        // 0 dB itself, not merely close to it.
                        EXPECT_EQ (r, 0.0f);
                    }
                    else
                    {
                        EXPECT_EQ (r > 0.0f, step > 0) << modeName (mode) << " band " << band << " step " << step;
                    }

                    if (step > -10)
                    {
                        // Neighbouring gains are 0.01 dB apart, so the limit allows twice that. A
                        // section switched in or out abruptly around zero gain would show up as a
                        // larger jump.
                        EXPECT_LT (std::abs (r - previous), 0.02f) << modeName (mode) << " band " << band << " step " << step;
                    }

                    previous = r;
                }
            }
    }

    //==============================================================================
    TEST (MusicalEqDesign, PhaseSectionsFollowActivityAndSampleRate)
    {
        EXPECT_EQ (getRateWeight (32000.0), 0.0f);
        // The weight rises smoothly and not in a straight line. Between 32000 and 44100 Hz, 38000
        // Hz lies at 6000 / 12100 = 0.496; the smoothstep of that, t * t * (3 - 2 * t), is 0.494,
        // while the plain 0.496 would miss the tolerance.
        EXPECT_NEAR (getRateWeight (38000.0), 0.494, 1.0e-3);
        EXPECT_EQ (getRateWeight (44100.0), 1.0f);
        EXPECT_EQ (getRateWeight (384000.0), 1.0f);
        EXPECT_EQ (getRateWeight (NAN), 0.0f);

        EXPECT_NEAR (getPhaseAmount ({ 3, 0, 0, 0 }, getRateWeight (44100.0)), 0.175f, 1.0e-6f);
        // The rate weight scales the amount, so at 38 kHz the same gains give about 0.175 * 0.494
        // = 0.086.
        EXPECT_NEAR (getPhaseAmount ({ 3, 0, 0, 0 }, getRateWeight (38000.0)), 0.175f * getRateWeight (38000.0), 1.0e-6f);

        const auto set = [] (double fs, std::array<float, 4> gains)
        { return buildCoefficientSet (fs, MusicalEqMode::NOBLE, gains, defaults, unitQ); };

        // The extras need both NOBLE and a rate with a weight above zero. 32 kHz fails on the
        // rate, and PURE fails on the mode even at 48 kHz.
        EXPECT_FALSE (set (32000.0, { 3, 0, 0, 0 }).extrasEnabled);
        EXPECT_TRUE (set (38000.0, { 3, 0, 0, 0 }).extrasEnabled);
        EXPECT_FALSE (buildCoefficientSet (48000.0, MusicalEqMode::PURE, { 3, 0, 0, 0 }, defaults, unitQ).extrasEnabled);

        // Every band working hard returns the phase sections to the identity.
        const auto busy = set (44100.0, { 6, 6, 6, 6 });
        // The flag stays true although both sections are the identity here, so it does not tell
        // whether the phase sections change the sound.
        EXPECT_TRUE (busy.extrasEnabled);
        EXPECT_EQ (busy.sections[foundationPhaseSection], BiquadCoefficients {});
        EXPECT_EQ (busy.sections[bodyPhaseSection], BiquadCoefficients {});

        // A partly active EQ gets a blend whose magnitude is no longer flat.
        const auto blend = set (44100.0, { 3, 0, 0, 0 }).sections[foundationPhaseSection];
        EXPECT_EQ (blend, makePhaseSection (44100.0, 70.0f, 0.175f));
        EXPECT_TRUE (test::isStable (blend));
        // At the full amount of 1 the section is a pure all-pass, flat at 0 dB. Amounts between 0
        // and 1 mix it with the direct signal, which is what bends the magnitude.
        EXPECT_NEAR (std::abs (test::levelDb (makePhaseSection (44100.0, 70.0f, 1.0f), 44100.0, 300.0)), 0.0, 1.0e-9);
    }

    TEST (MusicalEqDesign, CompanionValuesDependOnEveryBand)
    {
        const auto only = calculateNobleCompanionValues ({ 6, 0, 0, 0 }, defaults);
        EXPECT_NEAR (only[0].companionADb, -1.47f, 1.0e-4f);
        EXPECT_NEAR (profileForFrequency (0, 70.0f).companionAHz, 230.0f, 1.0e-3f);
        EXPECT_EQ (only[0].companionBDb, 0.0f);
        // A band at zero gain gets no companion gain, even while another band is boosted.
        for (size_t band = 1; band < 4; ++band)
        {
            EXPECT_EQ (only[band].companionADb, 0.0f);
            EXPECT_EQ (only[band].companionBDb, 0.0f);
        }

        // Two boosts: each dips its companion A by the other's activity as well.
        const auto two = calculateNobleCompanionValues ({ 6, 0, 6, 0 }, defaults);
        EXPECT_NEAR (two[0].companionADb, -1.47f, 1.0e-4f);
        // The product is -2.16 dB for a 6 dB boost, well inside the -3.5 dB limit, so this checks
        // the formula and not the clamp.
        EXPECT_NEAR (two[2].companionADb, -6.0f * 0.45f * 0.8f, 1.0e-4f);

        // A cut lifts gently.
        const auto cut = calculateNobleCompanionValues ({ 0, -6, 0, 0 }, defaults);
        // These come to about 0.106 dB for companion A and 0.082 dB for companion B, small lifts
        // against a 6 dB cut.
        EXPECT_NEAR (cut[1].companionADb, 2.2f * 0.2f * 0.24f, 1.0e-5f);
        EXPECT_NEAR (cut[1].companionBDb, 3.4f * 0.1f * 0.24f, 1.0e-5f);

        // Limits: -3.5..3.5 dB and -2..2 dB.
        for (const auto& v : calculateNobleCompanionValues ({ 12, 12, 12, 12 }, { 30, 200, 600, 2000 }))
        {
            EXPECT_GE (v.companionADb, -3.5f);
            EXPECT_LE (v.companionBDb, 2.0f);
        }
    }

    TEST (MusicalEqDesign, ProfilesInterpolateBetweenAnchors)
    {
        const auto atAnchor = profileForFrequency (1, 470.0f);
        EXPECT_NEAR (atAnchor.companionAHz, 250.0f, 1.0e-3f);
        EXPECT_NEAR (atAnchor.companionBHz, 900.0f, 1.0e-3f);

        // Halfway in octaves between 220 and 470 Hz: geometric means and arithmetic ratios.
        const auto between = profileForFrequency (1, std::sqrt (220.0f * 470.0f));
        // The band sits at about 322 Hz. Companion A then lies at sqrt (120 * 250), about 173 Hz,
        // and companion B at sqrt (1500 * 900), about 1162 Hz: B falls while the band rises.
        EXPECT_NEAR (between.companionAHz, std::sqrt (120.0f * 250.0f), 0.01f);
        EXPECT_NEAR (between.companionBHz, std::sqrt (1500.0f * 900.0f), 0.01f);
        EXPECT_NEAR (between.companionBRatio, 0.1f, 1.0e-6f);

        // Beyond the last anchor the companions move with the band.
        const auto beyond = profileForFrequency (3, 18000.0f);
        // The expected value is about 6736 Hz. The frequency moves on with the band by a square
        // root, while the ratio stays fixed at 0.20.
        EXPECT_NEAR (beyond.companionAHz, 5500.0f * std::sqrt (1.5f), 0.01f);
        EXPECT_EQ (beyond.companionARatio, 0.20f);
    }

    //==============================================================================
    TEST (MusicalEqDesign, OutOfRangeInputsAreSanitised)
    {
        const auto set = [] (MusicalEqMode mode, std::array<float, 4> gains, std::array<float, 4> frequencies, std::array<float, 4> qScales = unitQ)
        { return buildCoefficientSet (48000.0, mode, gains, frequencies, qScales); };

        for (const auto mode : allModes)
        {
            // Each pair compares an unusable input with the value it must be replaced by: 20 kHz
            // becomes the air band's limit of 18 kHz, 20 dB becomes 12 dB, a NaN gain 0 dB, a
            // non-finite frequency the band's default and a NaN Q scale 1. Comparing whole sets
            // also shows that the other bands are not disturbed.
            EXPECT_EQ (set (mode, { 0, 0, 0, 3 }, { 70, 470, 2700, 20000 }), set (mode, { 0, 0, 0, 3 }, { 70, 470, 2700, 18000 }));
            EXPECT_EQ (set (mode, { 20, 0, 0, 0 }, defaults), set (mode, { 12, 0, 0, 0 }, defaults));
            EXPECT_EQ (set (mode, { NAN, 3, 0, 0 }, defaults), set (mode, { 0, 3, 0, 0 }, defaults));
            EXPECT_EQ (set (mode, { 3, 3, 3, 3 }, { NAN, INFINITY, 2700, 10000 }), set (mode, { 3, 3, 3, 3 }, defaults));
            EXPECT_EQ (set (mode, { 3, 3, 3, 3 }, defaults, { NAN, 1, 1, 1 }), set (mode, { 3, 3, 3, 3 }, defaults));
        }

        // Any mode value other than CONSOLE or PURE is NOBLE, never "no sections".
        const auto noble = set (MusicalEqMode::NOBLE, { 3, -3, 3, -3 }, defaults);
        for (const auto raw : { std::int64_t { 3 }, std::int64_t { 7 }, std::int64_t { -1 } })
            EXPECT_EQ (set (static_cast<MusicalEqMode> (raw), { 3, -3, 3, -3 }, defaults), noble) << raw;
        // Guards the comparisons above: if every set came out empty they would still be equal.
        EXPECT_NE (noble.sections[mainSection + 1], BiquadCoefficients {});
    }

    TEST (MusicalEqDesign, BandIndicesAreClampedToTheFourBands)
    {
        for (const auto hz : { 100.0f, 5000.0f })
        {
            const auto high = profileForFrequency (7, hz);
            const auto air = profileForFrequency (3, hz);
            EXPECT_EQ (high.frequencyHz, air.frequencyHz);
            EXPECT_EQ (high.companionAHz, air.companionAHz);
            EXPECT_EQ (high.companionBRatio, air.companionBRatio);

            // A negative index must go to the first band. Converted to unsigned before clamping,
            // -1 would become a huge number and land on the last band instead.
            const auto low = profileForFrequency (-1, hz);
            const auto foundation = profileForFrequency (0, hz);
            EXPECT_EQ (low.frequencyHz, foundation.frequencyHz);
            EXPECT_EQ (low.companionAHz, foundation.companionAHz);
        }

        EXPECT_EQ (MusicalEq::getDefaultFrequencyHz (static_cast<MusicalEqBand> (-1)), 70.0f);
        EXPECT_EQ (MusicalEq::getDefaultFrequencyHz (static_cast<MusicalEqBand> (7)), 10000.0f);
        EXPECT_EQ (MusicalEq::getDefaultFrequencyHz (MusicalEqBand::body), 470.0f);
        EXPECT_EQ (MusicalEq::getDefaultFrequencyHz (MusicalEqBand::focus), 2700.0f);
    }

    //==============================================================================
    TEST (MusicalEqDesign, EverySectionIsStableOverTheParameterRanges)
    {
        // The corners of the ranges are combined rather than sampled. At the lower rates the air
        // band's 18 kHz lies above Nyquist, which is 4 kHz at a rate of 8 kHz, and the gains of
        // 0.001 dB give sections close to the identity.
        for (const auto fs : { 8000.0, 11025.0, 22050.0, 32000.0, 38000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
            for (const auto mode : allModes)
                for (const auto g : { -12.0f, -6.0f, -1.0e-3f, 1.0e-3f, 6.0f, 12.0f })
                    for (const auto q : { 0.1f, 1.0f, 10.0f })
                        for (const auto position : { 0.0f, 1.0f })
                        {
                            // The alternating signs let boosts and cuts meet in one set, since a
                            // NOBLE companion depends on the other bands as well as its own.
                            std::array<float, 4> frequencies, gains { g, -g, g, -g };
                            for (size_t b = 0; b < 4; ++b)
                                frequencies[b] = position == 0.0f ? minimumFrequencies[b] : maximumFrequencies[b];

                            for (const auto& gainSet : { std::array<float, 4> { g, g, g, g }, gains })
                            {
                                const auto set = buildCoefficientSet (fs, mode, gainSet, frequencies, { q, q, q, q });
                                for (size_t i = 0; i < set.sections.size(); ++i)
                                    EXPECT_TRUE (test::isStable (set.sections[i]))
                                        << modeName (mode) << " " << fs << " Hz, " << g << " dB, q " << q << ", section " << i;
                            }
                        }
    }

    TEST (MusicalEqDesign, IncrementalDesignerMatchesAFreshDesign)
    {
        // A random walk that mostly moves one value at a time, like a glide, with occasional
        // jumps of mode, sample rate or every value.
        std::mt19937 random (1234);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        // One designer lives through all steps, because what it keeps from the previous call is
        // what is being tested. A new one per step would prove nothing.
        MusicalEqDesigner designer;
        auto fs = 48000.0;
        auto mode = MusicalEqMode::NOBLE;
        std::array<float, 4> gains { 3, -2, 5, 1 }, frequencies = defaults, qScales = unitQ;

        for (int step = 0; step < 400; ++step)
        {
            const auto band = (size_t) (random() % 4);
            switch (random() % 8)
            {
                // The range of -14 to 14 dB goes past the 12 dB limit on both sides, so a change
                // between two values beyond the limit is met as well.
                case 0: gains[band] = -14.0f + 28.0f * unit (random); break;
                case 1: frequencies[band] *= 0.9f + 0.2f * unit (random); break;
                case 2: qScales[band] = 0.1f + 3.0f * unit (random); break;
                // The raw value 3 names no mode and has to be treated as NOBLE, also when it
                // replaces NOBLE itself.
                case 3: mode = static_cast<MusicalEqMode> (random() % 4); break;
                case 4: fs = std::array<double, 4> { 8000.0, 38000.0, 48000.0, 384000.0 }[random() % 4]; break;
                // NaN compares unequal even to itself, so a cache that looks for changed inputs
                // meets a special case here. It stays in place until case 0 picks the same band
                // again.
                case 5: gains[band] = NAN; break;
                default: break; // unchanged: the cached set must still be right
            }

            // The walk stops at the first difference, since each step builds on the state left by
            // the one before and later failures would say little.
            ASSERT_EQ (designer.design (fs, mode, gains, frequencies, qScales), buildCoefficientSet (fs, mode, gains, frequencies, qScales))
                << "step " << step;
        }
    }
} // namespace
} // namespace slvx4820::dsp
