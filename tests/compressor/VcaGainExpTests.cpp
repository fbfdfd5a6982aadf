// The VCA's gains come from a four-lane exponential in double: over the range the gain law uses
// (-120..36 dB) it must be e^x rounded to float in every lane, within a step of the library's expf.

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
        // Wide and tiny arguments in alternate lanes, so that each lane sees both.
        const auto wide = decibels (generator) * 0.115129255f, small = tiny (generator);
        const auto wideAgain = decibels (generator) * 0.115129255f, smallAgain = tiny (generator);
        const lanes::Floats x = i % 2 == 0 ? lanes::Floats { wide, small, wideAgain, smallAgain }
                                           : lanes::Floats { small, wide, smallAgain, wideAgain };
        const auto result = lanes::expOfFour (x);

        for (int lane = 0; lane < 4; ++lane)
        {
            const auto exact = static_cast<float> (std::exp (static_cast<long double> (x[lane])));
            ASSERT_LE (stepsApart (result[lane], exact), 1) << x[lane] << " in lane " << lane;
            ASSERT_LE (stepsApart (result[lane], std::exp (x[lane])), 1) << x[lane] << " in lane " << lane;
            misses += stepsApart (result[lane], exact);
            ++checked;
        }
    }

    // Off by a step only within rounding of a tie between two floats.
    EXPECT_LT (misses, checked / 10000);
}

TEST (VcaGainExp, ExactPoints)
{
    const auto result = lanes::expOfFour (lanes::Floats { 0.0f, -0.0f, 0.0f, -0.0f });

    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ (result[lane], 1.0f) << lane;

    // -120 dB and +36 dB, the ends of the gain law, in either order.
    constexpr auto lowest = -120.0f * 0.115129255f, highest = 36.0f * 0.115129255f;
    const auto ends = lanes::expOfFour (lanes::Floats { lowest, highest, highest, lowest });
    EXPECT_NEAR (ends[0], 1.0e-6f, 1.0e-12f);
    EXPECT_NEAR (ends[1], 63.0957f, 1.0e-3f);
    EXPECT_NEAR (ends[2], 63.0957f, 1.0e-3f);
    EXPECT_NEAR (ends[3], 1.0e-6f, 1.0e-12f);
}

} // namespace
