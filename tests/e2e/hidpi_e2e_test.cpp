// The real program on a desktop scaled to 200 % and 150 % (Xft.dpi 192 and
// 144, or GDK_SCALE): its windows are that many device pixels, the buttons
// take clicks where they are shown, and each screen is its 100 % picture
// painted at the finer density: scaled back it matches, and its text has
// edges that no enlarged 100 % frame has.
#include "e2e/e2e_app.h"

#include "support/density.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using e2e::GameTest;
using e2e::Image;
using e2e::XWindow;

class HiDpiE2e : public GameTest {
protected:
    // Room for a 768 x 1134 window.
    static void SetUpTestSuite() { start_server({ "-screen", "0", "1600x1300x24" }); }
    void TearDown() override
    {
        GameTest::TearDown();
        x().set_resources("");
    }
};

// The ground strip moves on every tick; the rest of the get-ready screen
// stands still.
void cover_the_strip(cairo_surface_t* image, double ratio)
{
    cairo_t* cr = cairo_create(image);
    cairo_rectangle(cr, 0, std::floor(e2e::kStripFirst * ratio), cairo_image_surface_get_width(image),
        std::ceil((e2e::kStripLast - e2e::kStripFirst) * ratio));
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
}

// The client area of `w` is that of 384 x 567 at `ratio` (150 % rounds the
// half pixel either way).
::testing::AssertionResult device_sized(const e2e::Xvfb& x, XWindow w, double ratio)
{
    const e2e::ScreenRect r = x.client_rect(w);
    const double h = e2e::kClientHeight * ratio;
    if (r.width == int(e2e::kClientWidth * ratio) && (r.height == int(std::floor(h)) || r.height == int(std::ceil(h))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "client " << r.width << " x " << r.height;
}

// The "GET READY!" title, in logical client px.
constexpr ui::RectF kGetReadyTitle { 0, 75, 384, 78 };

TEST_F(HiDpiE2e, ScaledWindowsShowTheirHundredPercentPictureSharperAndTakeClicksWhereTheyShow)
{
    ASSERT_TRUE(start());
    XWindow game = 0;
    ASSERT_TRUE(open(kPlay2d, &game));
    const Image hundred = app().shot(game);
    cover_the_strip(hundred.get(), 1);

    struct Case {
        const char* name;
        const char* resources;
        const char* gdk_scale;
        double ratio;
        bool play3d;
    };
    const Case cases[] = {
        { "200 %", "Xft.dpi:\t192\n", nullptr, 2, true },
        { "150 %", "Xft.dpi:\t144\n", nullptr, 1.5, false },
        { "GDK_SCALE=2 over Xft.dpi 144", "Xft.dpi:\t144\n", "2", 2, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x().set_resources(c.resources);
        renew();
        std::map<std::string, std::string> env;
        if (c.gdk_scale)
            env["GDK_SCALE"] = c.gdk_scale;
        ASSERT_TRUE(start(c.ratio, env));
        EXPECT_TRUE(device_sized(x(), menu(), c.ratio));

        // open() clicks "Play 2d" at its scaled place and waits for the game.
        std::vector<std::pair<const char*, e2e::Point>> screens { { "2D", kPlay2d } };
        if (c.play3d)
            screens.push_back({ "3D", kPlay3d });
        for (const auto& [screen, button] : screens) {
            SCOPED_TRACE(screen);
            ASSERT_TRUE(open(button, &game));
            EXPECT_TRUE(device_sized(x(), game, c.ratio));
            const Image dense = app().device_shot(game);
            const int w = cairo_image_surface_get_width(dense.get());
            const ui::RectF title { 0, float(kGetReadyTitle.y * c.ratio), float(w), float(kGetReadyTitle.height * c.ratio) };
            EXPECT_GE(skl::test::finer_than_enlarged(dense.get(), hundred.get(), c.ratio, title), 0.005)
                << app().save(dense.get(), "dense");
            cover_the_strip(dense.get(), c.ratio);
            const skl::test::OwnedImage back = skl::test::scaled(dense.get(), 1 / c.ratio, e2e::kClientWidth, e2e::kClientHeight);
            const skl::test::Closeness near = skl::test::closeness(back.get(), hundred.get());
            EXPECT_LE(near.mean, 3.5) << app().save(back.get(), "scaled-back");
            EXPECT_LE(near.far_share, 0.012) << app().save(back.get(), "scaled-back");
            x().request_close(game);
            ASSERT_TRUE(back_at_menu());
        }
    }
}

// Both game screens played at every density, frames read as they come: every
// frame is what a full repaint would show, so the monkey moves whole, the
// top pipes keep straight edges and their outline, the grass strip keeps
// one phase, and after the game the panel's buttons show hover and focus.
TEST_F(HiDpiE2e, FramesInPlayKeepTheMonkeyWholeThePipesRimmedAndTheStripInPhase)
{
    struct Case {
        const char* name;
        const char* resources;
        double ratio;
        e2e::Point button; // the screen played
    };
    const Case cases[] = {
        { "100 %, 2D", "", 1, kPlay2d },
        { "150 %, 2D", "Xft.dpi:\t144\n", 1.5, kPlay2d },
        { "150 %, 3D", "Xft.dpi:\t144\n", 1.5, kPlay3d },
        { "200 %, 2D", "Xft.dpi:\t192\n", 2, kPlay2d },
        { "200 %, 3D", "Xft.dpi:\t192\n", 2, kPlay3d },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x().set_resources(c.resources);
        renew();
        ASSERT_TRUE(start(c.ratio));
        XWindow game = 0;
        ASSERT_TRUE(open(c.button, &game));
        ASSERT_TRUE(begin_play(game));
        app().park_pointer();

        const e2e::Motion m = e2e::watch_play([&] { return app().device_shot(game); }, c.ratio, [&] {
            app().click(game, kFreeSpot);
            app().park_pointer();
        });
        EXPECT_FALSE(m.fault) << *m.fault << "; " << app().save(m.last.get(), "motion-fault");
        EXPECT_GE(m.frames, 20);
        EXPECT_GE(m.pipes_checked, 3) << "few pipes came into view";
        EXPECT_GE(m.monkey_range, 30) << "the monkey did not move";

        // Left to fall: the panel, then the pointer over "Replay" and the
        // focus on "Okay" change how those buttons look.
        ASSERT_TRUE(game_over(game));
        const Image panel = app().device_shot(game);
        auto face_changed = [&](e2e::Point p, const std::function<void()>& act) {
            act();
            return e2e::wait_until([&] {
                const Image now = app().device_shot(game);
                const int x0 = int((p.x - 40) * c.ratio), x1 = int((p.x + 40) * c.ratio);
                const int y0 = int((p.y - 25) * c.ratio), y1 = int((p.y + 25) * c.ratio);
                int changed = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        changed += e2e::rgb_at(now.get(), x, y) != e2e::rgb_at(panel.get(), x, y);
                return changed > 200;
            });
        };
        EXPECT_TRUE(face_changed(kReplay, [&] {
            const e2e::ScreenRect r = x().client_rect(game);
            x().move_pointer(r.x + int(kReplay.x * c.ratio), r.y + int(kReplay.y * c.ratio));
        })) << "no hover look on Replay";
        app().park_pointer();
        EXPECT_TRUE(face_changed(kOkay, [&] { app().tap_key(game, "Tab"); })) << "no focus glow on a button";
        x().request_close(game);
        ASSERT_TRUE(back_at_menu());
    }
}

// A scale far past the screen (1600 x 1300): the windows are as large as
// still fits it, 1261 device px high with the nominal frame, all on the
// screen, and the buttons take clicks where they show.
TEST_F(HiDpiE2e, AScaleFarPastTheScreenGivesTheLargestWindowsThatFitAndTheyPlay)
{
    auto fits = [&](XWindow w) {
        const e2e::ScreenRect r = x().client_rect(w);
        EXPECT_EQ(r.height, 1261);
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 1600 && r.y + r.height <= 1300)
            << r.width << " x " << r.height << " at " << r.x << ", " << r.y;
    };
    ASSERT_TRUE(start(1261.0 / 567, { { "GDK_SCALE", "1e9" } }));
    fits(menu());
    XWindow game = 0;
    ASSERT_TRUE(open(kPlay2d, &game));
    fits(game);
    EXPECT_TRUE(begin_play(game));
}

}
