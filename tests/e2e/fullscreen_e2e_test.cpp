// Full screen on the real binary under openbox: F11 and the window
// manager's own request show the client scaled to fit the 1920x1200 screen,
// centred between bars of the window's fill, at every desktop density, in
// frames still and in motion; clicks map back to the client; leaving gives
// back the window's size and place.
#include "e2e_app.h"

#include "support/openbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>

namespace e2e {
namespace {

// Tall enough for the window at 200 % (1134 px) and its frame.
constexpr int kScreenW = 1920;
constexpr int kScreenH = 1200;
// 384 x 567 fitted to the screen: the height fills it.
constexpr double kFit = double(kScreenH) / kClientHeight;
const int kFitW = int(std::ceil(kClientWidth * kFit));
const int kFitX = (kScreenW - kFitW) / 2;

// Where a logical client point lands on the screen in full screen.
Point on_screen(Point logical) { return { kFitX + int(logical.x * kFit), int(logical.y * kFit) }; }

class Fullscreen : public GameTest {
protected:
    static void SetUpTestSuite()
    {
        start_server({ "-screen", "0", "1920x1200x24" });
        if (!server_started())
            return;
        s_wm = new Openbox(x());
    }
    static void TearDownTestSuite()
    {
        delete s_wm;
        s_wm = nullptr;
        GameTest::TearDownTestSuite();
    }

    // The whole screen shows `w` in full screen: bars of `bars` on both
    // sides, and the tan panel at the bottom left of the client area.
    bool shows_full_screen(XWindow w, uint32_t bars, std::string* why)
    {
        return wait_until([&] {
            const ScreenRect r = x().client_rect(w);
            if (r.x != 0 || r.y != 0 || r.width != kScreenW || r.height != kScreenH) {
                *why = "client " + std::to_string(r.width) + "x" + std::to_string(r.height);
                return false;
            }
            return screen_shows_full_screen(bars, why);
        });
    }
    bool screen_shows_full_screen(uint32_t bars, std::string* why)
    {
        Image shot = x().screenshot(ScreenRect { 0, 0, kScreenW, kScreenH });
        const Point tan = on_screen({ 10, 480 });
        const struct {
            Point at;
            uint32_t colour;
        } checks[] = {
            { { 0, 0 }, bars },
            { { kFitX - 1, kScreenH / 2 }, bars },
            { { kFitX + kFitW, kScreenH / 2 }, bars },
            { { kScreenW - 1, kScreenH - 1 }, bars },
            { tan, 0xFFDCCAA8 },
        };
        for (const auto& c : checks) {
            const uint32_t got = pixel_at(shot.get(), c.at.x, c.at.y);
            if (got != c.colour) {
                char text[96];
                std::snprintf(text, sizeof text, "at %d,%d #%08X, not #%08X", c.at.x, c.at.y, got, c.colour);
                *why = text + (" (" + app().save(shot.get(), "fullscreen") + ")");
                return false;
            }
        }
        return true;
    }
    void click_screen(Point p)
    {
        x().click(p.x, p.y);
    }

    static inline Openbox* s_wm = nullptr;
};

TEST_F(Fullscreen, F11ShowsTheMenuScaledAndClicksReachItsButtonsAtEveryDensity)
{
    for (double scale : { 1.0, 1.5, 2.0 }) {
        SCOPED_TRACE(scale);
        renew();
        x().set_resources("Xft.dpi:\t" + std::to_string(int(96 * scale)) + "\n");
        ASSERT_TRUE(start(scale));
        x().set_resources("");
        const ScreenRect windowed = x().client_rect(menu());
        app().tap_key(menu(), "F11");
        std::string why;
        ASSERT_TRUE(shows_full_screen(menu(), 0xFF5AA6FA, &why)) << why;

        // In motion: the title floats, the bars and the panel stay.
        Image first = x().screenshot(ScreenRect { kFitX, 0, kFitW, kScreenH });
        ASSERT_TRUE(wait_until([&] {
            Image now = x().screenshot(ScreenRect { kFitX, 0, kFitW, kScreenH });
            return image_difference(now.get(), first.get()).has_value();
        })) << "the title never moved";
        EXPECT_TRUE(screen_shows_full_screen(0xFF5AA6FA, &why)) << why;

        // Leaving gives the window its size and place back.
        app().tap_key(menu(), "F11");
        ASSERT_TRUE(wait_until([&] {
            const ScreenRect r = x().client_rect(menu());
            return r.x == windowed.x && r.y == windowed.y && r.width == windowed.width && r.height == windowed.height;
        })) << "the window did not come back to its place";
        ASSERT_TRUE(app().wait_for(menu(), shows_menu, "menu-after-fullscreen", &why)) << why;

        // A click in full screen lands on "Play 2d".
        app().tap_key(menu(), "F11");
        ASSERT_TRUE(shows_full_screen(menu(), 0xFF5AA6FA, &why)) << why;
        click_screen(on_screen(kPlay2d));
        // The game screen comes up in full screen too, and so does the
        // menu after it.
        XWindow game = 0;
        ASSERT_TRUE(wait_until([&] {
            for (XWindow w : app().mapped())
                if (w != menu())
                    game = w;
            return game != 0;
        }));
        ASSERT_TRUE(shows_full_screen(game, 0xFF5AA6FF, &why)) << why;
        x().request_close(game);
        ASSERT_TRUE(wait_until([&] { return x().viewable(menu()) && !x().viewable(game); }));
        ASSERT_TRUE(shows_full_screen(menu(), 0xFF5AA6FA, &why)) << why;
        ASSERT_TRUE(quit());
    }
}

TEST_F(Fullscreen, F11PutsAGameInFullScreenWhereItPlaysAndF11BringsTheWindowBack)
{
    ASSERT_TRUE(start());
    XWindow game = 0;
    ASSERT_TRUE(open(kPlay2d, &game));
    const ScreenRect windowed = x().client_rect(game);
    app().tap_key(game, "F11");
    std::string why;
    ASSERT_TRUE(shows_full_screen(game, 0xFF5AA6FF, &why)) << why;

    // The overlay's click, then flaps, at their places on the screen: the
    // frames in motion keep the bars and the ground.
    click_screen(on_screen(kOverlay));
    Image last = x().screenshot(ScreenRect { kFitX, 0, kFitW, kScreenH });
    int moved = 0;
    for (int k = 0; k < 6; ++k) {
        click_screen(on_screen(kFreeSpot));
        std::this_thread::sleep_for(150ms);
        EXPECT_TRUE(screen_shows_full_screen(0xFF5AA6FF, &why)) << "frame " << k << ": " << why;
        Image now = x().screenshot(ScreenRect { kFitX, 0, kFitW, kScreenH });
        // The ground strip alternates by itself; the monkey moves only in play.
        moved += difference_outside_rows(now.get(), last.get(), int(kStripFirst * kFit), int(kStripLast * kFit) + 2).has_value();
        last = std::move(now);
    }
    EXPECT_GE(moved, 3) << "the game did not move in full screen (" << app().save(last.get(), "fullscreen-play") << ")";

    app().tap_key(game, "F11");
    ASSERT_TRUE(wait_until([&] {
        const ScreenRect r = x().client_rect(game);
        return r.x == windowed.x && r.y == windowed.y && r.width == windowed.width && r.height == windowed.height;
    })) << "the window did not come back to its size and place";
    x().request_close(game);
    ASSERT_TRUE(back_at_menu());
    ASSERT_TRUE(quit());
}

TEST_F(Fullscreen, TheWindowManagersOwnRequestShowsAGameScreenScaledAndItsOwnLeavingBringsItBack)
{
    ASSERT_TRUE(start());
    XWindow game = 0;
    ASSERT_TRUE(open(kPlay3d, &game));
    const ScreenRect windowed = x().client_rect(game);
    x().request_fullscreen(game, true);
    std::string why;
    // The 3D view has no fill: black bars.
    ASSERT_TRUE(shows_full_screen(game, 0xFF000000, &why)) << why;
    click_screen(on_screen(kOverlay));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(screen_shows_full_screen(0xFF000000, &why)) << why;
    x().request_fullscreen(game, false);
    ASSERT_TRUE(wait_until([&] {
        const ScreenRect r = x().client_rect(game);
        return r.x == windowed.x && r.y == windowed.y && r.width == windowed.width && r.height == windowed.height;
    })) << "the window did not come back to its size and place";
    x().request_close(game);
    ASSERT_TRUE(back_at_menu());
    ASSERT_TRUE(quit());
}

TEST_F(Fullscreen, LeftInAGameFullScreenIsLeftForTheMenuTooWhichComesBackInItsWindowAndPlace)
{
    ASSERT_TRUE(start());
    // Where the menu comes back after a visit in a window, from where it
    // was: a visit in full screen must do the same.
    const ScreenRect before = x().client_rect(menu());
    XWindow first = 0;
    ASSERT_TRUE(open(kPlay2d, &first));
    x().request_close(first);
    ASSERT_TRUE(back_at_menu());
    ScreenRect windowed = x().client_rect(menu());
    const int dx = windowed.x - before.x;
    const int dy = windowed.y - before.y;
    app().tap_key(menu(), "F11");
    std::string why;
    ASSERT_TRUE(shows_full_screen(menu(), 0xFF5AA6FA, &why)) << why;
    click_screen(on_screen(kPlay2d));
    XWindow game = 0;
    ASSERT_TRUE(wait_until([&] {
        for (XWindow w : app().mapped())
            if (w != menu())
                game = w;
        return game != 0;
    }));
    ASSERT_TRUE(shows_full_screen(game, 0xFF5AA6FF, &why)) << why;
    app().tap_key(game, "F11");
    ASSERT_TRUE(wait_until([&] {
        const ScreenRect r = x().client_rect(game);
        return r.width == kClientWidth && r.height == kClientHeight;
    })) << "the game did not leave full screen";
    x().request_close(game);
    windowed.x += dx;
    windowed.y += dy;
    ASSERT_TRUE(wait_until([&] {
        const ScreenRect r = x().client_rect(menu());
        return x().viewable(menu()) && r.x == windowed.x && r.y == windowed.y && r.width == windowed.width && r.height == windowed.height;
    })) << "the menu did not come back in its window at its place: " << x().client_rect(menu()).x << "," << x().client_rect(menu()).y << " "
        << x().client_rect(menu()).width << "x" << x().client_rect(menu()).height << ", not " << windowed.x << "," << windowed.y << " "
        << windowed.width << "x" << windowed.height;
    ASSERT_TRUE(app().wait_for(menu(), shows_menu, "menu-back-in-its-window", &why)) << why;
    ASSERT_TRUE(quit());
}

}
}
