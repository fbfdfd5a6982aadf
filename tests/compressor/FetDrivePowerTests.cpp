// The FET channel's law u^3.15, which the divider's Newton steps evaluate four times per
// oversampled sample: it must be u^3.15 rounded to float (a step off at most, at rare ties)
// over the whole drive range, with the edges the divider relies on.

#include "dsp/CompressorRackEngines.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>

namespace
{
using slvx4820::dsp::rackdetail::fetDrivePower;

float reference (float u) { return static_cast<float> (std::pow (static_cast<long double> (u), 3.15L)); }

long stepsApart (float a, float b)
{
    return std::labs (static_cast<long> (std::bit_cast<std::int32_t> (a)) - static_cast<long> (std::bit_cast<std::int32_t> (b)));
}

TEST (FetDrivePower, IsThePowerRoundedToFloatAcrossTheDriveRange)
{
    // Random mantissas in every binade from 2^-45 to 1, and drives spread evenly over 0..1.
    std::mt19937 generator (11);
    std::uniform_real_distribution<float> mantissa (1.0f, 2.0f), even (0.0f, 1.0f);
    long offByOne = 0, checked = 0;

    for (int exponent = -45; exponent < 0; ++exponent)
    {
        for (int i = 0; i < 5000; ++i)
        {
            for (const auto u : { std::ldexp (mantissa (generator), exponent), even (generator) })
            {
                const auto steps = stepsApart (fetDrivePower (u), reference (u));
                ASSERT_LE (steps, 1) << u;
                offByOne += steps;
                ++checked;
            }
        }
    }

    // A step off only where u^3.15 lies within rounding of a tie between two floats.
    EXPECT_LT (offByOne, checked / 1000);
}

TEST (FetDrivePower, EdgesOfTheRange)
{
    struct Case
    {
        float u, expected;
    };

    const Case cases[] {
        { 0.0f, 0.0f },                                      // no drive
        { std::numeric_limits<float>::denorm_min(), 0.0f },  // far below the smallest float
        { std::numeric_limits<float>::min(), 0.0f },         // 2^-126 to the 3.15 is too
        { 1.0f, 1.0f },                                      // full drive
        { 1.5f, 1.0f },                                      // held to full drive
        { std::numeric_limits<float>::infinity(), 1.0f },
        { 0.5f, reference (0.5f) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fetDrivePower (c.u), c.expected) << c.u;

    EXPECT_TRUE (std::isnan (fetDrivePower (std::numeric_limits<float>::quiet_NaN())));
}

} // namespace
