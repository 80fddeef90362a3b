// Full screen: the logical client scaled uniformly to the largest size that
// fits the screen, centred between bars of the window's fill, painted at
// that density; the game's numbers stay logical; F11 and Alt+Enter toggle
// it on every screen, and a window manager's own request does the same.
#include "screens.h"
#include "support/harness.h"

#include "ui/platform/presentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>

namespace {

using screens::centre;
using screens::ScreenTraits;
using ui::Key;
using ui::KeyModifiers;

// ---- the fit ---------------------------------------------------------------------

TEST(FullscreenFit, TheClientScalesToTheLargestUniformSizeThatFitsCentred)
{
    const struct {
        int screen_w, screen_h;
        double scale; // the smaller of the two ratios
        int x, y, w, h;
    } cases[] = {
        { 1920, 1080, 1080.0 / 567, 594, 0, 732, 1080 }, // a TV: bars left and right
        { 1080, 1920, 1080.0 / 384, 0, 162, 1080, 1595 }, // a portrait handheld: bars above and below
        { 1280, 800, 800.0 / 567, 369, 0, 542, 800 }, // a handheld held level
        { 768, 1134, 2.0, 0, 0, 768, 1134 }, // exactly twice: no bars
        { 384, 567, 1.0, 0, 0, 384, 567 }, // the client's own size
        { 320, 240, 240.0 / 567, 78, 0, 163, 240 }, // smaller than the client
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen_w) + "x" + std::to_string(c.screen_h));
        const ui::Presentation p = ui::fit_presentation({ 384, 567 }, c.screen_w, c.screen_h);
        EXPECT_NEAR(p.scale, c.scale, c.scale * 1e-5);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.width, c.w);
        EXPECT_EQ(p.height, c.h);
        // A frame painted at the scale, sized up as frames are, fits.
        EXPECT_LE(std::ceil(384 * p.scale), float(c.screen_w));
        EXPECT_LE(std::ceil(567 * p.scale), float(c.screen_h));

        // Input on the screen maps back to logical client px.
        const ui::PointF top_left = p.to_logical({ float(c.x), float(c.y) });
        EXPECT_NEAR(top_left.x, 0, 1e-3);
        EXPECT_NEAR(top_left.y, 0, 1e-3);
        const ui::PointF mid = p.to_logical({ float(c.x) + 192 * float(c.scale), float(c.y) + 283.5f * float(c.scale) });
        EXPECT_NEAR(mid.x, 192, 0.01);
        EXPECT_NEAR(mid.y, 283.5, 0.01);
        if (c.x > 0) {
            EXPECT_LT(p.to_logical({ float(c.x) - 1, float(c.y) }).x, 0) << "a bar lies outside the client";
        }
    }
}

TEST(FullscreenFit, BarsAreTheFillOverBlack)
{
    EXPECT_EQ(ui::bar_colour(true, 0xFF5AA6FA), 0xFF5AA6FAu);
    EXPECT_EQ(ui::bar_colour(false, 0), 0xFF000000u);
    EXPECT_EQ(ui::bar_colour(true, 0x80FF0000), 0xFF800000u);
}

// ---- the screens -----------------------------------------------------------------

class FullscreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.error().empty()) << h.error();
        folder.point_screens_at();
    }

    // The window's picture is the screen: the bars, and inside them the
    // client area equal to a full repaint of the form at the scale.
    void expect_full_screen_picture(ui::Form& f, uint32_t bars)
    {
        ui::HeadlessWindow& w = h.window(f);
        ASSERT_TRUE(w.fullscreen_on);
        const ui::Presentation p = w.presentation();
        h.run_for(40);
        // What changed since the last frame (the menu's title floats) is
        // painted now, as the next frame would.
        f.present();
        cairo_surface_t* shown = w.last_frame();
        ASSERT_EQ(cairo_image_surface_get_width(shown), w.screen_width);
        ASSERT_EQ(cairo_image_surface_get_height(shown), w.screen_height);
        // The bars.
        for (auto [x, y] : { std::pair { 0, 0 }, { w.screen_width - 1, w.screen_height - 1 }, { p.x - 1, p.y + p.height / 2 },
                 { p.x + p.width, p.y + p.height / 2 } })
            if (x >= 0 && x < w.screen_width && (x < p.x || x >= p.x + p.width)) {
                EXPECT_EQ(skl::test::pixel_at(shown, x, y), bars) << "bar at " << x << "," << y;
            }
        // The client area, sharp at the device density.
        cairo_surface_t* fresh = nullptr;
        skl::test::render_fresh(f, fresh, p.width, p.height, p.scale);
        int differ = 0;
        std::string first;
        for (int y = 0; y < p.height; y += 3)
            for (int x = 0; x < p.width; x += 3)
                if (skl::test::pixel_at(shown, p.x + x, p.y + y) != skl::test::pixel_at(fresh, x, y) && differ++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y);
        cairo_surface_destroy(fresh);
        EXPECT_EQ(differ, 0) << "the client area differs from a repaint at the scale, first at " << first;
    }

    skl::test::Harness h { screens::register_screens, true };
    screens::ScriptedRandom draws;
    const screens::DealFrom dealing { draws };
    const screens::ScoreFolder folder { "fullscreen" };
};

TEST_F(FullscreenTest, F11AndAltEnterToggleTheMenuAtEveryScreenSizeAndAltEnterPressesNothing)
{
    auto& m = *MenuForm;
    ui::HeadlessWindow& w = h.window(m);
    const struct {
        int w, h;
    } screens[] = { { 1920, 1080 }, { 1080, 1920 }, { 1280, 800 } };
    for (const auto& s : screens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        w.screen_width = s.w;
        w.screen_height = s.h;
        h.tap(m, Key::F11);
        expect_full_screen_picture(m, 0xFF5AA6FA);
        EXPECT_EQ(m.width(), 384) << "the client keeps its logical size";
        EXPECT_EQ(m.height(), 567);
        h.tap(m, Key::F11);
        EXPECT_FALSE(w.fullscreen_on);
        h.run_for(40);
        EXPECT_EQ(cairo_image_surface_get_width(w.last_frame()), 384) << "back in a window, at its own density";
        EXPECT_EQ(cairo_image_surface_get_height(w.last_frame()), 567);
    }

    ASSERT_EQ(m.focused(), m.PlayBTN) << "the first button has the focus from the start";
    h.key_down(m, Key::Enter, KeyModifiers::Alt);
    EXPECT_TRUE(w.fullscreen_on);
    EXPECT_NE(m.PlayBTN->state(), ui::ButtonState::Pressed);
    h.key_up(m, Key::Enter);
    EXPECT_TRUE(h.window(m).shown) << "Alt+Enter is not Enter on the focused button";
    h.tap(m, Key::F11, KeyModifiers::Alt);
    EXPECT_TRUE(w.fullscreen_on) << "Alt+F11 is not F11";
    h.tap(m, Key::Enter, KeyModifiers::Alt);
    EXPECT_FALSE(w.fullscreen_on);
}

template<class Screen>
class GameFullscreenTest : public FullscreenTest {
protected:
    using Traits = ScreenTraits<Screen>;
    Screen& screen() { return Traits::get(); }
};

using Screens = ::testing::Types<TGameForm, TGameForm3D>;
TYPED_TEST_SUITE(GameFullscreenTest, Screens);

TYPED_TEST(GameFullscreenTest, InFullScreenTheGameKeepsItsLogicalNumbersAndShowsScaledBetweenBars)
{
    auto& s = this->screen();
    auto& h = this->h;
    h.click(*MenuForm, centre(ScreenTraits<TypeParam>::play_button()));
    ASSERT_TRUE(h.window(s).shown);
    const ui::SizeF outer = s.outer_size();
    h.tap(s, Key::F11);
    ASSERT_TRUE(h.window(s).fullscreen_on);
    // A bare 3D view has no fill: its bars are black.
    const uint32_t bars = std::is_same_v<TypeParam, TGameForm3D> ? 0xFF000000 : 0xFF5AA6FF;
    this->expect_full_screen_picture(s, bars);
    h.click(s, { 192, 60 });
    ASSERT_TRUE(s.View().GameLoopActive);
    EXPECT_EQ(s.View().BG_HRatio, 1) << "the screen scale stays 1";
    EXPECT_EQ(s.outer_size().width, outer.width) << "W stays";
    EXPECT_EQ(s.outer_size().height, outer.height) << "H stays";
    EXPECT_EQ(s.width(), 384);
    EXPECT_EQ(s.height(), 567);
    // The gaps: the pair made on the first playing tick sits where it would
    // in a window.
    this->draws.set({ 0.2, 0.7 });
    h.run_for(34);
    ASSERT_EQ(s.View().EnemyList.size(), 2u);
    EXPECT_EQ(s.View().EnemyList[0].Object->y(), -25 - 200);
    EXPECT_EQ(s.View().EnemyList[1].Object->y(), outer.height - s.View().EnemyList[1].Object->height() + 200 - 25);
    this->expect_full_screen_picture(s, bars);

    // Escape still leaves; the window keeps full screen for its next showing.
    h.tap(s, Key::Escape);
    EXPECT_TRUE(h.window(*MenuForm).shown);
}

TEST_F(FullscreenTest, AWindowManagersOwnRequestShowsTheClientScaledAsF11Does)
{
    h.click(*MenuForm, centre(*MenuForm->Play2dBTN));
    auto& s = *GameForm;
    ui::HeadlessWindow& w = h.window(s);
    // The window manager puts the window in full screen and says so with
    // an exposure, as the backend reports it.
    w.fullscreen_on = true;
    ui::PlatformEvent e;
    e.type = ui::PlatformEvent::Type::Exposed;
    e.window = s.window();
    h.platform.push(e);
    h.settle();
    expect_full_screen_picture(s, 0xFF5AA6FF);
    h.tap(s, Key::F11);
    EXPECT_FALSE(w.fullscreen_on) << "F11 leaves the full screen the window manager gave";
}

TEST_F(FullscreenTest, FullScreenGoesWithThePlayerFromScreenToScreen)
{
    h.tap(*MenuForm, Key::F11);
    h.click(*MenuForm, centre(*MenuForm->Play2dBTN));
    ASSERT_TRUE(h.window(*GameForm).shown);
    EXPECT_TRUE(h.window(*GameForm).fullscreen_on) << "the game screen comes up in full screen";
    expect_full_screen_picture(*GameForm, 0xFF5AA6FF);
    h.tap(*GameForm, Key::Escape);
    ASSERT_TRUE(h.window(*MenuForm).shown);
    EXPECT_TRUE(h.window(*MenuForm).fullscreen_on);

    // Left in the game, left for the menu too.
    h.run_for(600);
    h.click(*MenuForm, centre(*MenuForm->PlayBTN));
    ASSERT_TRUE(h.window(*GameForm3D).shown);
    EXPECT_TRUE(h.window(*GameForm3D).fullscreen_on);
    h.tap(*GameForm3D, Key::F11);
    h.tap(*GameForm3D, Key::Escape);
    EXPECT_FALSE(h.window(*MenuForm).fullscreen_on);
    h.run_for(40);
    EXPECT_EQ(cairo_image_surface_get_width(h.window(*MenuForm).last_frame()), 384);
}

TEST_F(FullscreenTest, AWindowTheUserResizesStillLaysOutByTheAnchors)
{
    h.click(*MenuForm, centre(*MenuForm->Play2dBTN));
    auto& s = *GameForm;
    h.resize(s, 600, 700);
    EXPECT_EQ(s.width(), 600);
    EXPECT_EQ(s.height(), 700);
    EXPECT_FALSE(h.window(s).fullscreen_on);
    h.run_for(40);
    EXPECT_EQ(cairo_image_surface_get_width(h.window(s).last_frame()), 600);
}

}
