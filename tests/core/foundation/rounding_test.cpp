/*
 * Pins down the rounding of ties to the even neighbour, judged on the binary value actually
 * stored: 0.125 is an exact tie and gives 0.12, while 2.675 is stored slightly below the tie and
 * gives 2.67.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/rounding.h"

namespace tarvelo {
namespace {

TEST(Rounding, HalvesGoToTheEvenNeighbourOnTheStoredValue) {
    struct Case {
        double value;
        int places;
        double expected;
    } cases[] = {
        {12.5, 0, 12},
        {13.5, 0, 14},
        {-12.5, 0, -12},
        {0.125, 2, 0.12},
        {0.375, 2, 0.38},
        {2.675, 2, 2.67},
        {152.542, 2, 152.54},
        {1.005, 2, 1},
        {-0.004, 2, 0},
        {235000.0, 2, 235000},
        {1234567.891, 1, 1234567.9},
        {0.5, 0, 0},
        {1.5, 0, 2},
        {2.5, 0, 2},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(round_half_even(c.value, c.places), c.expected) << c.value << " @" << c.places;
    }
    // EXPECT_DOUBLE_EQ takes -0.0 and 0.0 as equal, so the sign of zero needs its own check.
    EXPECT_FALSE(std::signbit(round2(-0.001)));
}

}  // namespace
}  // namespace tarvelo
