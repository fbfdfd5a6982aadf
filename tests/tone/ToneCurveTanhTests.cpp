// The drive curve's tanh, worked out two or four lanes at a time: every value must be tanh
// correctly rounded to float, with the signs, infinities and NaN of the library's tanhf.

#include "dsp/FloatLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace
{
using namespace slvx4820::dsp;

float correctlyRounded (float x) { return static_cast<float> (std::tanh (static_cast<long double> (x))); }

TEST (ToneCurveTanh, IsCorrectlyRoundedAcrossTheRange)
{
    // Random mantissas in every binade from 2^-30 (where tanh x rounds to x) to 2^5 (where it
    // rounds to 1), both signs, in both lanes.
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> mantissa (1.0f, 2.0f);

    for (int exponent = -30; exponent <= 5; ++exponent)
    {
        for (int i = 0; i < 20000; ++i)
        {
            const auto a = std::ldexp (mantissa (generator), exponent);
            const auto b = -std::ldexp (mantissa (generator), exponent);
            const auto result = lanes::tanhOfFirstTwo (lanes::Floats { a, b, 0.0f, 0.0f });
            const auto four = lanes::tanhOfFour (lanes::Floats { b, a, -a, -b });

            ASSERT_EQ (std::bit_cast<std::uint32_t> (result[0]), std::bit_cast<std::uint32_t> (correctlyRounded (a))) << a;
            ASSERT_EQ (std::bit_cast<std::uint32_t> (result[1]), std::bit_cast<std::uint32_t> (correctlyRounded (b))) << b;

            // Each of the four lanes is its own value's tanh.
            const float expected[] { correctlyRounded (b), correctlyRounded (a), correctlyRounded (-a), correctlyRounded (-b) };

            for (int lane = 0; lane < 4; ++lane)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (four[lane]), std::bit_cast<std::uint32_t> (expected[lane])) << a << " " << b;
        }
    }
}

TEST (ToneCurveTanh, EdgeValuesMatchTheLibrary)
{
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    const float cases[] { 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.0e-20f, 9.0f, 9.01f, 10.0f, 10.5f, -12.0f,
                          3.0e38f, -3.0e38f, infinity, -infinity };

    for (const auto x : cases)
    {
        const auto result = lanes::tanhOfFirstTwo (lanes::Floats { x, x, 5.0f, -7.0f });

        for (int lane = 0; lane < 2; ++lane)
            EXPECT_EQ (std::bit_cast<std::uint32_t> (result[lane]), std::bit_cast<std::uint32_t> (std::tanh (x))) << x;

        // The other two lanes pass through untouched.
        EXPECT_EQ (result[2], 5.0f);
        EXPECT_EQ (result[3], -7.0f);

        const auto four = lanes::tanhOfFour (lanes::Floats { 0.25f, x, -x, x });

        EXPECT_EQ (four[0], correctlyRounded (0.25f));
        EXPECT_EQ (std::bit_cast<std::uint32_t> (four[1]), std::bit_cast<std::uint32_t> (std::tanh (x))) << x;
        EXPECT_EQ (std::bit_cast<std::uint32_t> (four[2]), std::bit_cast<std::uint32_t> (std::tanh (-x))) << x;
    }

    const auto nan = lanes::tanhOfFirstTwo (lanes::Floats { std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.0f, 0.0f });
    EXPECT_TRUE (std::isnan (nan[0]));
    EXPECT_EQ (nan[1], correctlyRounded (0.5f));

    const auto nanFour = lanes::tanhOfFour (lanes::Floats { 0.5f, 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN() });
    EXPECT_TRUE (std::isnan (nanFour[3]));
    EXPECT_EQ (nanFour[0], correctlyRounded (0.5f));
}

} // namespace
