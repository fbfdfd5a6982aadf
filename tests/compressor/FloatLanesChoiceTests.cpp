// The lanes' min, max and clamp stand in for std::min, std::max and std::clamp in the rack's
// engines, detectors and the drive: each lane must give the very float or double the scalar call
// gives, signed zeros and NaN included, or the output would move.

#include "dsp/FloatLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace
{
using namespace slvx4820::dsp;

constexpr auto inf = std::numeric_limits<float>::infinity();
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

// Operands that tell the comparisons apart: signed zeros, NaN, infinities, equal and ordinary
// values, a subnormal.
constexpr std::array<float, 11> operands { 0.0f, -0.0f, nan, inf, -inf, 1.0f, -1.0f, 64.0f, -64.0f, 0.5f, 1.0e-40f };

std::uint32_t bitsOf (float x) { return std::bit_cast<std::uint32_t> (x); }
std::uint64_t bitsOf (double x) { return std::bit_cast<std::uint64_t> (x); }

TEST (FloatLanesChoice, MinAndMaxGiveTheScalarChoiceBitForBit)
{
    for (const auto a : operands)
        for (const auto b : operands)
        {
            const auto lanesMax = lanes::max (lanes::splat (a), lanes::Floats { b, a, b, a });
            const auto lanesMin = lanes::min (lanes::splat (a), lanes::Floats { b, a, b, a });
            EXPECT_EQ (bitsOf (lanesMax[0]), bitsOf (std::max (a, b))) << a << " " << b;
            EXPECT_EQ (bitsOf (lanesMin[0]), bitsOf (std::min (a, b))) << a << " " << b;
            EXPECT_EQ (bitsOf (lanesMax[1]), bitsOf (std::max (a, a))) << a;
        }
}

TEST (FloatLanesChoice, DoubleMinMaxAndTheBranchlessMaxGiveTheScalarChoiceBitForBit)
{
    for (const auto a : operands)
        for (const auto b : operands)
        {
            const auto x = static_cast<double> (a), y = static_cast<double> (b);
            const auto lanesMax = lanes::max (lanes::Doubles { x, y }, lanes::Doubles { y, x });
            const auto lanesMin = lanes::min (lanes::Doubles { x, y }, lanes::Doubles { y, x });
            EXPECT_EQ (bitsOf (lanesMax[0]), bitsOf (std::max (x, y))) << a << " " << b;
            EXPECT_EQ (bitsOf (lanesMax[1]), bitsOf (std::max (y, x))) << a << " " << b;
            EXPECT_EQ (bitsOf (lanesMin[0]), bitsOf (std::min (x, y))) << a << " " << b;
            EXPECT_EQ (bitsOf (lanesMin[1]), bitsOf (std::min (y, x))) << a << " " << b;
            EXPECT_EQ (bitsOf (lanes::maxWithoutBranch (x, y)), bitsOf (std::max (x, y))) << a << " " << b;
            EXPECT_EQ (bitsOf (lanes::maxWithoutBranch (a, b)), bitsOf (std::max (a, b))) << a << " " << b;
        }
}

TEST (FloatLanesChoice, ClampGivesTheScalarChoiceBitForBit)
{
    struct Bounds
    {
        float low, high;
    };

    // Bounds as the engines use them, with zeros of either sign and a degenerate range.
    constexpr std::array<Bounds, 5> bounds { { { -64.0f, 64.0f }, { 0.0f, 1.0f }, { -0.0f, 0.0f }, { 0.5f, 0.5f }, { -inf, inf } } };

    for (const auto [low, high] : bounds)
        for (const auto x : operands)
        {
            const auto lanesClamp = lanes::clamp (lanes::splat (x), lanes::splat (low), lanes::splat (high));
            EXPECT_EQ (bitsOf (lanesClamp[2]), bitsOf (std::clamp (x, low, high))) << x << " in " << low << ".." << high;
        }
}

} // namespace
