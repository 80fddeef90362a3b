// The rectangle test behind contact between the monkey and a pipe: with the
// tick's insets of 4, each of the four overlaps must reach 12.
#include "game/uGame.h"
#include "game/uGame3D.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct Case {
    const char* what;
    ui::IntRect r2;
    bool touches;
};

// R1 is the monkey at its start: (96, 248) 50 x 50.
constexpr ui::IntRect kMonkey { 96, 248, 146, 298 };

const Case kCases[] = {
    // R2 below R1: R1.Bottom - R2.Top is the height overlap.
    { "11 into the bottom edge", { 96, 287, 146, 700 }, false },
    { "12 into the bottom edge", { 96, 286, 146, 700 }, true },
    // R2 above R1: R2.Bottom - R1.Top.
    { "11 into the top edge", { 96, -200, 146, 259 }, false },
    { "12 into the top edge", { 96, -200, 146, 260 }, true },
    // R2 to the right: R1.Right - R2.Left.
    { "11 into the right edge", { 135, 248, 300, 298 }, false },
    { "12 into the right edge", { 134, 248, 300, 298 }, true },
    // R2 to the left: R2.Right - R1.Left.
    { "11 into the left edge", { 0, 248, 107, 298 }, false },
    { "12 into the left edge", { 0, 248, 108, 298 }, true },
    // Enough height but too little width, and the other way round.
    { "deep in height, 11 in width", { 135, 200, 300, 400 }, false },
    { "deep in width, 11 in height", { 0, 287, 400, 700 }, false },
    { "R2 containing R1", { 0, 0, 400, 600 }, true },
    { "a small R2 inside R1", { 110, 260, 120, 290 }, true },
    { "far apart", { 400, 0, 489, 409 }, false },
};

TEST(CheckBoundryCollision, TouchesExactlyWhenEveryOverlapReachesTwelve)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TGameForm::CheckBoundryCollision(kMonkey, c.r2, 4, 4), c.touches);
        // The 3D screen runs the same test.
        EXPECT_EQ(TGameForm3D::CheckBoundryCollision(kMonkey, c.r2, 4, 4), c.touches);
    }
}

TEST(CheckBoundryCollision, InsetsScaleTheRequiredOverlap)
{
    // With no insets any overlap of 0 or more counts; with 10, 30 is needed.
    const ui::IntRect below_by_0 { 96, 298, 146, 400 };
    EXPECT_TRUE(TGameForm::CheckBoundryCollision(kMonkey, below_by_0, 0, 0));
    const ui::IntRect below_by_29 { 96, 269, 146, 400 };
    const ui::IntRect below_by_30 { 96, 268, 146, 400 };
    EXPECT_FALSE(TGameForm::CheckBoundryCollision(kMonkey, below_by_29, 10, 4));
    EXPECT_TRUE(TGameForm::CheckBoundryCollision(kMonkey, below_by_30, 10, 4));
    // The X inset plays no part in the height.
    EXPECT_TRUE(TGameForm::CheckBoundryCollision(kMonkey, below_by_30, 10, 0));
}

TEST(CheckBoundryCollision, ArithmeticWrapsLikeThirtyTwoBitIntegers)
{
    // R2.Top + 4 overflows to a large negative number, so the first condition
    // holds where wider arithmetic would make it fail.
    const ui::IntRect r2 { 96, std::numeric_limits<int32_t>::max() - 2, 146, 600 };
    EXPECT_TRUE(TGameForm::CheckBoundryCollision(kMonkey, r2, 4, 4));
}

}
