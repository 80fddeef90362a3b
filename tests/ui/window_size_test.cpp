// What a form takes from the window system's size reports: any size a
// display can have, and no frame larger than memory holds, whatever the
// report says.
#include "support/harness.h"

#include "ui/app/form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using skl::test::Harness;

struct SizedForm : ui::Form {
    void build() override
    {
        set_name("sized");
        set_size({ 384, 567 });
    }
};

SizedForm* g_form = nullptr;

TEST(WindowSize, AReportedSizeIsHeldToAFrameThatFitsInMemory)
{
    Harness h([](ui::Application& app) { app.register_form(g_form); });
    constexpr double kMaxPixels = 8192.0 * 8192.0; // 256 MB of frame
    // Sizes any display can have stay as they are, however long one side.
    struct Kept {
        float w, h;
    };
    for (const Kept& c : { Kept { 500, 667 }, Kept { 8192, 8192 }, Kept { 17000, 700 }, Kept { 32767, 2048 } }) {
        h.resize(*g_form, c.w, c.h);
        EXPECT_EQ(g_form->width(), c.w) << c.w << " x " << c.h;
        EXPECT_EQ(g_form->height(), c.h) << c.w << " x " << c.h;
    }
    // Larger ones (another client may size a window to 32767 x 32767, a
    // 4 GB frame) shrink to that many pixels, keeping their proportions.
    struct Shrunk {
        float w, h;
    };
    for (const Shrunk& c : { Shrunk { 8193, 8192 }, Shrunk { 32767, 2049 }, Shrunk { 32767, 32767 }, Shrunk { 20000, 10000 } }) {
        h.resize(*g_form, c.w, c.h);
        const double w = g_form->width(), ht = g_form->height();
        EXPECT_LE(w * ht, kMaxPixels) << c.w << " x " << c.h;
        EXPECT_GE(w * ht, kMaxPixels - w - ht - 1) << c.w << " x " << c.h;
        // the same shape, up to dropping a fraction of a pixel on each side
        EXPECT_LT(std::abs(w * c.h - ht * c.w), std::max(c.w, c.h)) << c.w << " x " << c.h;
    }
    h.resize(*g_form, 32767, 32767);
    EXPECT_EQ(g_form->width(), g_form->height());
    EXPECT_GE(g_form->width(), 8191);
    EXPECT_EQ(h.error(), "");
}

}
