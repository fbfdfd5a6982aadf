/*
 * Checks the filter designs through their coefficients and their response at single frequencies;
 * no audio is run. A parameterised suite pairs each matched shape with each band case and shows
 * that boost and cut undo each other. The plain tests then cover the identity at negligible gain,
 * the levels at centre, corner and band ends, the limits on the inputs, stability over a wide
 * grid, and the fallback when no fit exists. Limits and fallbacks are compared with exact
 * equality, because a limited input must lead to the very same design, while levels are compared
 * in dB with a tolerance.
 */
#include "EqTestHelpers.h"

#include "dsp/FilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace slvx4820::dsp
{
namespace
{
    using test::isMinimumPhase;
    using test::isStable;
    using test::levelDb;

    // A matched design of one shape with the signature shared by the cases below.
    struct MatchedDesign
    {
        // Used in the generated test names as well as in failure messages, so it has to be made of
        // letters, digits or underscores.
        const char* name;
        // Takes sample rate, frequency in Hz, q and gain in dB, in that order.
        std::function<BiquadCoefficients (double, float, float, float)> design;
    };

    // The two shelves are one function with its last argument fixed: false for the low shelf, true
    // for the high one.
    const MatchedDesign matchedDesigns[] {
        { "bell", [] (double fs, float f, float q, float g) { return matchedBellCoefficients (fs, f, q, g); } },
        { "lowShelf", [] (double fs, float f, float q, float g) { return matchedShelfCoefficients (fs, f, q, g, false); } },
        { "highShelf", [] (double fs, float f, float q, float g) { return matchedShelfCoefficients (fs, f, q, g, true); } },
    };

    // The gain is positive in each case below, because the suite takes it as the boost and negates
    // it for the cut.
    struct BandCase
    {
        double sampleRate;
        float frequencyHz, q, gainDb;
    };

    const BandCase bandCases[] {
        { 44100.0, 1000.0f, 0.71f, 6.0f },   { 48000.0, 30.0f, 0.5f, 12.0f },     { 8000.0, 2000.0f, 2.0f, 3.0f },  
        { 384000.0, 40.0f, 0.71f, 12.0f },    { 44100.0, 18000.0f, 0.7f, 6.0f },   { 96000.0, 12000.0f, 2.0f, 0.5f },
        { 22050.0, 10000.0f, 0.3f, 24.0f },  { 192000.0, 80000.0f, 1.0f, 9.0f },
    };

    // GoogleTest finds PrintTo by argument-dependent lookup and uses it to describe the parameter
    // when a test fails.
    void PrintTo (const MatchedDesign& d, std::ostream* os)
    {
        *os << d.name;
    }

    void PrintTo (const BandCase& c, std::ostream* os)
    {
        *os << c.frequencyHz << " Hz at " << c.sampleRate << " Hz, q " << c.q << ", " << c.gainDb << " dB";
    }

    //==============================================================================
    class MatchedDesignTest : public ::testing::TestWithParam<std::tuple<MatchedDesign, BandCase>>
    {
    };

    // If the boost is B/A, the cut must be A/B. Both are stored with a leading denominator
    // coefficient of 1, so each numerator has to be divided by its own b0 before it can be
    // compared with the other's denominator.
    TEST_P (MatchedDesignTest, BoostIsTheExactInverseOfTheCut)
    {
        const auto& [shape, c] = GetParam();
        const auto boost = shape.design (c.sampleRate, c.frequencyHz, c.q, c.gainDb);
        const auto cut = shape.design (c.sampleRate, c.frequencyHz, c.q, -c.gainDb);

        // The identity is its own inverse and would pass the checks below without proving
        // anything, so a case that falls back to it stops here.
        ASSERT_NE (boost, BiquadCoefficients {});
        EXPECT_TRUE (isMinimumPhase (boost));
        EXPECT_TRUE (isMinimumPhase (cut));

        // The cut's numerator is the boost's denominator and the other way round.
        EXPECT_DOUBLE_EQ (boost.b0 * cut.b0, 1.0);
        EXPECT_DOUBLE_EQ (boost.a1, cut.b1 / cut.b0);
        EXPECT_DOUBLE_EQ (boost.a2, cut.b2 / cut.b0);
        EXPECT_DOUBLE_EQ (cut.a1, boost.b1 / boost.b0);
        EXPECT_DOUBLE_EQ (cut.a2, boost.b2 / boost.b0);

        // The same property seen in the response: the two levels in dB add up to zero from near DC
        // to just under Nyquist, which is at ratio 0.5.
        for (const auto ratio : { 0.001, 0.1, 0.25, 0.4, 0.4999 })
            EXPECT_NEAR (levelDb (boost, c.sampleRate, ratio * c.sampleRate) + levelDb (cut, c.sampleRate, ratio * c.sampleRate), 0.0, 1.0e-9);
    }

    INSTANTIATE_TEST_SUITE_P (Cases, MatchedDesignTest,
                              ::testing::Combine (::testing::ValuesIn (matchedDesigns), ::testing::ValuesIn (bandCases)),
                              [] (const auto& testInfo)
                              {
                                  // The index keeps names unique, since each shape occurs with all
                                  // eight cases: bell_0 to bell_7, then lowShelf_8 and so on up to
                                  // highShelf_23.
                                  return std::string (std::get<0> (testInfo.param).name) + "_" + std::to_string (testInfo.index);
                              });

    //==============================================================================
    TEST (FilterDesign, GainsWithin1e7DbGiveTheIdentity)
    {
        // Both signs of 5e-8 lie inside the 1e-7 dB limit and must give exactly the identity, not
        // merely something close to it.
        for (const auto g : { 0.0f, 5.0e-8f, -5.0e-8f })
        {
            EXPECT_EQ (makeBell (48000.0, 1000.0f, 1.0f, g), BiquadCoefficients {});
            EXPECT_EQ (makePrimary (48000.0, FilterShape::lowShelf, 100.0f, 1.0f, 1.0f, g), BiquadCoefficients {});
            EXPECT_EQ (makePrimary (48000.0, FilterShape::highShelf, 8000.0f, 1.0f, 1.0f, g), BiquadCoefficients {});

            for (const auto& shape : matchedDesigns)
                EXPECT_EQ (shape.design (48000.0, 1000.0f, 1.0f, g), BiquadCoefficients {}) << shape.name;
        }

        // The gain is 6 dB here, so the identity comes from the shape value 7 and not from the
        // gain rule above.
        EXPECT_EQ (makePrimary (48000.0, static_cast<FilterShape> (7), 1000.0f, 1.0f, 1.0f, 6.0f), BiquadCoefficients {});
    }

    TEST (FilterDesign, BellsReachTheirGainAtTheCentreAndUnityAtDc)
    {
        // All these values lie within the design limits (15 kHz is below 0.49 x 44100 = 21609 Hz),
        // so the gain is expected at the requested frequency itself.
        for (const auto fs : { 44100.0, 96000.0 })
            for (const auto f : { 100.0f, 1000.0f, 5000.0f, 15000.0f })
                for (const auto q : { 0.3f, 0.71f, 3.0f })
                    for (const auto g : { -12.0f, -3.0f, 3.0f, 12.0f })
                    {
                        SCOPED_TRACE (testing::Message() << fs << " Hz, " << f << " Hz, q " << q << ", " << g << " dB");
                        const auto matched = matchedBellCoefficients (fs, f, q, g);
                        const auto bilinear = makeBell (fs, f, q, g);

                        EXPECT_NEAR (levelDb (matched, fs, f), g, 1.0e-6);
                        EXPECT_NEAR (levelDb (matched, fs, 0.0), 0.0, 1.0e-6);
                        EXPECT_NEAR (levelDb (bilinear, fs, f), g, 1.0e-6);
                        EXPECT_NEAR (levelDb (bilinear, fs, 0.0), 0.0, 1.0e-6);
                    }
    }

    TEST (FilterDesign, MatchedBellKeepsItsShapeNearNyquist)
    {
        const auto matched = matchedBellCoefficients (44100.0, 18000.0f, 0.7f, 6.0f);
        const auto bilinear = makeBell (44100.0, 18000.0f, 0.7f, 6.0f);

        EXPECT_NEAR (levelDb (matched, 44100.0, 18000.0), 6.0, 1.0e-6);
        // Nyquist is 22050 Hz, so this looks 50 Hz below it: the matched bell must still have more
        // than 5.5 of its 6 dB.
        EXPECT_GT (levelDb (matched, 44100.0, 22000.0), 5.5);

        // The bilinear bell is cramped back to 0 dB at Nyquist.
        EXPECT_NEAR (levelDb (bilinear, 44100.0, 22000.0), 0.0, 0.1);
    }

    TEST (FilterDesign, ShelvesReachTheirGainAtTheFarEnd)
    {
        for (const auto fs : { 44100.0, 48000.0, 192000.0 })
            for (const auto g : { -12.0f, -4.0f, 4.0f, 12.0f })
            {
                SCOPED_TRACE (testing::Message() << fs << " Hz, " << g << " dB");
                const auto low = makePrimary (fs, FilterShape::lowShelf, 100.0f, 1.0f, 1.0f, g);
                const auto high = makePrimary (fs, FilterShape::highShelf, 3000.0f, 1.0f, 1.0f, g);

                // Each shelf is checked at both ends of the band. The low shelf has its gain at DC
                // and none at Nyquist, the high shelf the reverse, with more tolerance at the
                // Nyquist end than at DC.
                EXPECT_NEAR (levelDb (low, fs, 0.0), g, 1.0e-6);
                EXPECT_NEAR (levelDb (low, fs, 0.5 * fs), 0.0, 0.01);
                EXPECT_NEAR (levelDb (high, fs, 0.0), 0.0, 1.0e-6);
                EXPECT_NEAR (levelDb (high, fs, 0.5 * fs), g, 0.05);

                // A slope-1 shelf is halfway at its corner.
                EXPECT_NEAR (levelDb (low, fs, 100.0), 0.5 * g, 0.1);
                // With g = 12 dB the level at the corner must be 6 dB, give or take 0.1.
                EXPECT_NEAR (levelDb (high, fs, 3000.0), 0.5 * g, 0.1);
            }
    }

    TEST (FilterDesign, FrequencyGainAndSlopeAreLimited)
    {
        const auto fs = 48000.0;

        // A bell at 10 Hz is designed there; below 5 Hz at 5 Hz; above 0.49 fs at 0.49 fs.
        EXPECT_NEAR (levelDb (matchedBellCoefficients (fs, 10.0f, 1.0f, 6.0f), fs, 10.0), 6.0, 1.0e-6);
        // Equality with the design at the limit proves the clamp: 2 Hz gives the 5 Hz design, and
        // 30 kHz the one at 0.49 x 48000 = 23520 Hz. A NaN frequency is taken as 1000 Hz.
        EXPECT_EQ (matchedBellCoefficients (fs, 2.0f, 1.0f, 6.0f), matchedBellCoefficients (fs, 5.0f, 1.0f, 6.0f));
        EXPECT_EQ (matchedBellCoefficients (fs, 30000.0f, 1.0f, 6.0f), matchedBellCoefficients (fs, 23520.0f, 1.0f, 6.0f));
        EXPECT_EQ (matchedBellCoefficients (fs, NAN, 1.0f, 6.0f), matchedBellCoefficients (fs, 1000.0f, 1.0f, 6.0f));
        EXPECT_EQ (makeBell (fs, 2.0f, 1.0f, 6.0f), makeBell (fs, 5.0f, 1.0f, 6.0f));
        EXPECT_EQ (makeBell (fs, 30000.0f, 1.0f, 6.0f), makeBell (fs, 23520.0f, 1.0f, 6.0f));

        // Q and gain.
        EXPECT_EQ (matchedBellCoefficients (fs, 1000.0f, 0.01f, 6.0f), matchedBellCoefficients (fs, 1000.0f, 0.05f, 6.0f));
        // q is held to 0.05..5 and gain to -36..36 dB.
        EXPECT_EQ (matchedBellCoefficients (fs, 1000.0f, 50.0f, 6.0f), matchedBellCoefficients (fs, 1000.0f, 5.0f, 6.0f));
        EXPECT_EQ (matchedBellCoefficients (fs, 1000.0f, 1.0f, -40.0f), matchedBellCoefficients (fs, 1000.0f, 1.0f, -36.0f));
        EXPECT_EQ (makeBell (fs, 1000.0f, 1.0f, -40.0f), makeBell (fs, 1000.0f, 1.0f, -36.0f));
        for (const auto shape : { FilterShape::lowShelf, FilterShape::highShelf })
        {
            EXPECT_EQ (makePrimary (fs, shape, 1000.0f, 1.0f, 1.0f, -40.0f), makePrimary (fs, shape, 1000.0f, 1.0f, 1.0f, -36.0f));
            EXPECT_EQ (makePrimary (fs, shape, 1000.0f, 1.0f, 1.0f, 40.0f), makePrimary (fs, shape, 1000.0f, 1.0f, 1.0f, 36.0f));
        }

        // Shelf slope: 1 means Q 1/sqrt 2, 2 is taken as 1.4, 0.05 as 0.1; q plays no part.
        const auto shelf = [fs] (float q, float slope) { return makePrimary (fs, FilterShape::lowShelf, 200.0f, q, slope, 6.0f); };
        // The cast matters: the design takes q as a float, and an exact comparison needs the same
        // rounded value.
        EXPECT_EQ (shelf (1.0f, 1.0f), matchedShelfCoefficients (fs, 200.0f, static_cast<float> (1.0 / std::sqrt (2.0)), 6.0f, false));
        EXPECT_EQ (shelf (1.0f, 2.0f), shelf (1.0f, 1.4f));
        EXPECT_EQ (shelf (1.0f, 0.05f), shelf (1.0f, 0.1f));
        EXPECT_EQ (shelf (0.3f, 1.0f), shelf (4.0f, 1.0f));
        // Guards the equalities above: if slope were ignored altogether, they would hold too.
        EXPECT_NE (shelf (1.0f, 0.5f), shelf (1.0f, 1.0f));
    }

    TEST (FilterDesign, EveryDesignIsStableOverTheInputRange)
    {
        // The grid deliberately goes past the limits on frequency, q and gain at both ends, so the
        // clamped designs are covered along with the ordinary ones.
        for (const auto fs : { 8000.0, 44100.0, 384000.0 })
            for (const auto f : { 1.0f, 5.0f, 30.0f, 1000.0f, static_cast<float> (0.3 * fs), static_cast<float> (0.49 * fs), 1.0e6f })
                for (const auto q : { 0.01f, 0.1f, 0.71f, 5.0f, 100.0f })
                    for (const auto g : { -100.0f, -36.0f, -12.0f, -0.1f, 0.1f, 12.0f, 36.0f, 100.0f })
                    {
                        SCOPED_TRACE (testing::Message() << fs << " Hz, " << f << " Hz, q " << q << ", " << g << " dB");
                        // The bilinear bell is asked for stability alone. The matched designs
                        // below must also have their zeros inside or on the unit circle, because
                        // each one's inverse serves as the opposite cut or boost.
                        EXPECT_TRUE (isStable (makeBell (fs, f, q, g)));

                        // Where no matched design exists the identity is used, which is stable too.
                        for (const auto& shape : matchedDesigns)
                            EXPECT_TRUE (isMinimumPhase (shape.design (fs, f, q, g))) << shape.name;

                        // Slopes 0 and 2 lie outside the 0.1..1.4 range and are brought back into
                        // it.
                        for (const auto slope : { 0.0f, 0.5f, 1.0f, 2.0f })
                        {
                            EXPECT_TRUE (isMinimumPhase (makePrimary (fs, FilterShape::lowShelf, f, q, slope, g)));
                            EXPECT_TRUE (isMinimumPhase (makePrimary (fs, FilterShape::highShelf, f, q, slope, g)));
                        }
                    }
    }

    TEST (FilterDesign, ShelfWithoutAStableFitIsNotUsed)
    {
        // This narrow high shelf close to Nyquist has no fit with a positive Nyquist term: the
        // cut would have a zero on the unit circle and the boost a pole there.
        const auto boost = matchedShelfCoefficients (44100.0, 18000.0f, 4.25f, 6.0f, true);
        const auto cut = matchedShelfCoefficients (44100.0, 18000.0f, 4.25f, -6.0f, true);
        // Both signs have to fall back together. If just one of them became the identity, a boost
        // followed by its cut would no longer cancel.
        EXPECT_EQ (boost, BiquadCoefficients {});
        EXPECT_EQ (cut, BiquadCoefficients {});

        // A slightly wider one still fits.
        EXPECT_TRUE (isMinimumPhase (matchedShelfCoefficients (44100.0, 18000.0f, 2.0f, 6.0f, true)));
        // The identity would pass the minimum-phase check as well, so this line is what shows that
        // a real fit was found at q 2.
        EXPECT_NE (matchedShelfCoefficients (44100.0, 18000.0f, 2.0f, 6.0f, true), BiquadCoefficients {});
    }

    TEST (FilterDesign, NonFiniteInputsGiveTheIdentityOrTheFallback)
    {
        // The bad value takes the place of q, gain or slope in turn. The checks ask for finite,
        // stable coefficients and leave open which fallback produced them.
        for (const auto bad : { NAN, INFINITY, -INFINITY })
        {
            EXPECT_TRUE (isStable (makeBell (48000.0, 1000.0f, bad, 6.0f)));
            EXPECT_TRUE (isStable (matchedBellCoefficients (48000.0, 1000.0f, 1.0f, bad)));
            EXPECT_TRUE (isStable (matchedShelfCoefficients (48000.0, 1000.0f, bad, 6.0f, true)));
            EXPECT_TRUE (isStable (makePrimary (48000.0, FilterShape::lowShelf, 100.0f, 1.0f, bad, 6.0f)));
        }
    }
} // namespace
} // namespace slvx4820::dsp
