// The matched bell's whole shape, where its upper band edge comes near Nyquist and the design
// blends Vicanek's bell with the three-point one. The expected magnitude is worked out here from
// the design's own equations, in their squared-magnitude form, without calling the design code;
// the design is then measured on the unit circle.

#include "EqTestHelpers.h"

#include "dsp/FilterDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace slvx4820::dsp
{
namespace
{
    constexpr double pi = std::numbers::pi;

    /** Squared magnitude of a section in the form
        (B0 phi0 + B1 phi1 + B2 phi2) / (A0 phi0 + A1 phi1 + A2 phi2), phi1 = sin^2 (theta / 2). */
    struct SquaredForm
    {
        double B0 = 1.0, B1 = 1.0, B2 = 0.0, A0 = 1.0, A1 = 1.0, A2 = 0.0;

        double at (double theta) const
        {
            const auto s = std::sin (0.5 * theta);
            const auto phi1 = s * s;
            const auto phi0 = 1.0 - phi1;
            const auto phi2 = 4.0 * phi0 * phi1;
            return (B0 * phi0 + B1 * phi1 + B2 * phi2) / (A0 * phi0 + A1 * phi1 + A2 * phi2);
        }

        /** A real minimum-phase numerator exists for these terms. */
        bool realisable() const
        {
            const auto W = 0.5 * (std::sqrt (B0) + std::sqrt (B1));
            return B1 >= 0.0 && W * W + B2 >= 0.0;
        }
    };

    /** The matched cut (gainDb < 0): impulse-invariant poles of the analog peaking prototype,
        a numerator matched at DC and the centre (Vicanek), and a Nyquist behaviour that moves up
        to 60 % towards the prototype's own Nyquist magnitude as the upper band edge nears
        Nyquist. */
    SquaredForm blendedCut (double fs, double f, double q, double gainDb)
    {
        const auto fc = std::min (f, 0.49 * fs);
        const auto omega = 2.0 * pi * fc / fs;
        const auto G = std::pow (10.0, gainDb / 20.0);
        const auto zeta = 1.0 / (2.0 * std::sqrt (G) * q);

        const auto decay = std::exp (-zeta * omega);
        const auto a1 = zeta <= 1.0 ? -2.0 * decay * std::cos (std::sqrt (1.0 - zeta * zeta) * omega)
                                    : -2.0 * decay * std::cosh (std::sqrt (zeta * zeta - 1.0) * omega);
        const auto a2 = std::exp (-2.0 * zeta * omega);

        SquaredForm s;
        s.A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
        s.A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
        s.A2 = -4.0 * a2;

        const auto sine = std::sin (0.5 * omega);
        const auto phi1 = sine * sine;
        const auto phi0 = 1.0 - phi1;
        const auto denominatorAtCentre = s.A0 * phi0 + s.A1 * phi1 + s.A2 * 4.0 * phi0 * phi1;

        // Vicanek: unity at DC, G at the centre, and the prototype's curvature there.
        const auto R1 = denominatorAtCentre * G * G;
        const auto R2 = (s.A1 - s.A0 + 4.0 * (phi0 - phi1) * s.A2) * G * G;
        s.B0 = s.A0;
        const auto vicanekB2 = (R1 - R2 * phi1 - s.B0) / (4.0 * phi1 * phi1);
        const auto vicanekB1 = R2 + s.B0 + 4.0 * (phi1 - phi0) * vicanekB2;
        EXPECT_GE (vicanekB1, 0.0) << "the table holds only bells with a Vicanek design";

        // Three points: DC, the centre, and the analog prototype's magnitude at Nyquist.
        const auto centre = 2.0 * pi * fc;
        const auto nyquist = pi * fs;
        const auto r = std::pow (10.0, gainDb / 40.0);
        const auto spread = centre * centre - nyquist * nyquist;
        const auto hn2 = (std::pow (nyquist * r * centre / q, 2.0) + spread * spread)
                       / (std::pow (nyquist * centre / (q * r), 2.0) + spread * spread);
        const auto threePointB1 = s.A1 * hn2;
        const auto threePointB2 = (G * G * denominatorAtCentre - s.A0 * phi0 - threePointB1 * phi1) / (4.0 * phi0 * phi1);

        // The blend weight follows the upper band edge relative to Nyquist.
        const auto upperEdge = fc * (1.0 / (2.0 * q) + std::sqrt (1.0 / (4.0 * q * q) + 1.0)) / (0.5 * fs);
        const auto x = (std::min (upperEdge, 1.0) - 0.18) / 0.67;
        const auto w = x < 0.0 ? 0.0 : 0.6 * std::min (x, 1.0);

        s.B1 = std::max (0.0, (1.0 - w) * vicanekB1 + w * threePointB1);
        s.B2 = (1.0 - w) * vicanekB2 + w * threePointB2;
        return s;
    }

    /** The expected level in dB at frequencyHz: a boost is the exact inverse of the cut. */
    double expectedLevelDb (double fs, double f, double q, double gainDb, double frequencyHz)
    {
        const auto cut = blendedCut (fs, f, q, -std::abs (gainDb));
        EXPECT_TRUE (cut.realisable());

        const auto cutLevelDb = 10.0 * std::log10 (cut.at (2.0 * pi * frequencyHz / fs));
        return gainDb >= 0.0 ? -cutLevelDb : cutLevelDb;
    }

    //==============================================================================
    TEST (MatchedBellShape, FollowsTheBlendedDesignUpToNyquist)
    {
        for (const auto fs : { 44100.0, 48000.0 })
            for (const auto f : { 5000.0f, 8000.0f, 11000.0f, 13500.0f, 16000.0f })
                for (const auto q : { 0.3f, 0.7f, 1.5f, 5.0f })
                    for (const auto g : { -12.0f, -4.0f, 6.0f, 12.0f })
                    {
                        SCOPED_TRACE (testing::Message() << f << " Hz at " << fs << " Hz, q " << q << ", " << g << " dB");
                        const auto bell = matchedBellCoefficients (fs, f, q, g);
                        ASSERT_NE (bell, BiquadCoefficients {});

                        const auto nyquist = 0.5 * fs;

                        for (const auto at : { 0.5 * f, 1.0 * f, 0.5 * (f + nyquist), 0.98 * nyquist, nyquist })
                            EXPECT_NEAR (test::levelDb (bell, fs, at), expectedLevelDb (fs, f, q, g, at), 1.0e-6) << "at " << at << " Hz";
                    }
    }
} // namespace
} // namespace slvx4820::dsp
