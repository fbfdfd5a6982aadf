// The VCA's gains come from a two-lane exponential in double: over the range the gain law uses
// (-120..36 dB) it must be e^x rounded to float, within a step of the library's expf.

#include "dsp/FloatLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace
{
using namespace slvx4820::dsp;

long stepsApart (float a, float b)
{
    return std::labs (static_cast<long> (std::bit_cast<std::int32_t> (a)) - static_cast<long> (std::bit_cast<std::int32_t> (b)));
}

TEST (VcaGainExp, IsTheExponentialRoundedToFloatOverTheGainRange)
{
    // Arguments of the gain law: dB times ln (10) / 20, from -120 dB to +36 dB, and a sweep of
    // tiny ones around 0 dB.
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> decibels (-120.0f, 36.0f), tiny (-1.0e-3f, 1.0e-3f);
    long misses = 0, checked = 0;

    for (int i = 0; i < 100000; ++i)
    {
        const auto a = decibels (generator) * 0.115129255f;
        const auto b = tiny (generator);
        const auto result = lanes::expOfFirstTwo (lanes::Floats { a, b, 3.0f, -4.0f });

        for (const auto [x, got] : { std::pair { a, result[0] }, std::pair { b, result[1] } })
        {
            const auto exact = static_cast<float> (std::exp (static_cast<long double> (x)));
            ASSERT_LE (stepsApart (got, exact), 1) << x;
            ASSERT_LE (stepsApart (got, std::exp (x)), 1) << x;
            misses += stepsApart (got, exact);
            ++checked;
        }

        // The other two lanes pass through.
        ASSERT_EQ (result[2], 3.0f);
        ASSERT_EQ (result[3], -4.0f);
    }

    // Off by a step only within rounding of a tie between two floats.
    EXPECT_LT (misses, checked / 10000);
}

TEST (VcaGainExp, ExactPoints)
{
    const auto result = lanes::expOfFirstTwo (lanes::Floats { 0.0f, -0.0f, 0.0f, 0.0f });
    EXPECT_EQ (result[0], 1.0f);
    EXPECT_EQ (result[1], 1.0f);

    // -120 dB and +36 dB, the ends of the gain law.
    const auto ends = lanes::expOfFirstTwo (lanes::Floats { -120.0f * 0.115129255f, 36.0f * 0.115129255f, 0.0f, 0.0f });
    EXPECT_NEAR (ends[0], 1.0e-6f, 1.0e-12f);
    EXPECT_NEAR (ends[1], 63.0957f, 1.0e-3f);
}

} // namespace
