// What a form takes from the window system's size reports: any size it can
// paint, and no more, whatever the report says.
#include "support/harness.h"

#include "ui/controls.h"

#include <gtest/gtest.h>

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

TEST(WindowSize, AReportedSizeIsHeldToTheLargestClientSide)
{
    Harness h([](ui::Application& app) { app.register_form(g_form); });
    struct Case {
        float w, h;
        float expected_w, expected_h;
    };
    // Another client may size a window up to 32767 x 32767; a frame of
    // that size would take 4 GB.
    const Case cases[] = {
        { 500, 667, 500, 667 },
        { 8192, 8192, 8192, 8192 },
        { 8193, 600, 8192, 600 },
        { 600, 8193, 600, 8192 },
        { 32767, 32767, 8192, 8192 },
        { 384, 567, 384, 567 },
    };
    for (const Case& c : cases) {
        h.resize(*g_form, c.w, c.h);
        EXPECT_EQ(g_form->width(), c.expected_w) << c.w << " x " << c.h;
        EXPECT_EQ(g_form->height(), c.expected_h) << c.w << " x " << c.h;
    }
    EXPECT_EQ(h.error(), "");
}

}
