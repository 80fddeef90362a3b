// The real program when other clients handle its windows roughly: sized to
// the largest window the server allows, or destroyed outright. With no
// window manager on the private server nothing stands between them.
#include "e2e/e2e_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e::GameTest;
using e2e::XWindow;
using namespace std::chrono_literals;

// The private server's screen; with no window manager its usable area is
// the whole of it.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

::testing::AssertionResult xdotool(const e2e::Xvfb& x, const std::vector<std::string>& args)
{
    std::vector<std::string> argv { "xdotool" };
    argv.insert(argv.end(), args.begin(), args.end());
    e2e::ChildProcess tool = x.spawn(argv);
    const std::optional<int> code = tool.wait_exit();
    if (code != 0)
        return ::testing::AssertionFailure() << "xdotool " << args.front() << " ended with "
                                             << (code ? std::to_string(*code) : "no exit");
    return ::testing::AssertionSuccess();
}

std::string id(XWindow w) { return std::to_string(w); }

struct Screen {
    const char* name;
    e2e::Point button;
};

// Whether the far corner of `w`'s client area shows paint; the server
// leaves an unpainted window black.
bool far_corner_painted(const e2e::Xvfb& x, XWindow w)
{
    const e2e::ScreenRect r = x.client_rect(w);
    e2e::Image corner = x.screenshot({ r.x + r.width - 3, r.y + r.height - 3, 2, 2 });
    return e2e::pixel_at(corner.get(), 0, 0) != 0xFF000000u;
}

struct WindowSystemE2e : GameTest {
    static constexpr Screen kGameScreens[] = { { "2D", kPlay2d }, { "3D", kPlay3d } };

    // Has another client size `w` to the largest window the server allows;
    // once xdotool has ended the server has done it. Then the program must
    // size it back to at most `limit` and paint it out to its far corner.
    // At the screen's origin the screen shows all of that.
    ::testing::AssertionResult oversize(XWindow w, e2e::ScreenRect limit, e2e::ScreenRect* now)
    {
        // What a window manager would hold it to.
        const auto hints = x().size_hints(w);
        if (!hints || hints->second.width <= 0 || hints->second.width > limit.width
            || hints->second.height <= 0 || hints->second.height > limit.height)
            return ::testing::AssertionFailure() << "no maximum size within " << limit.width << " x " << limit.height
                                                 << " for a window manager";
        if (auto r = xdotool(x(), { "windowmove", id(w), "0", "0" }); !r)
            return r;
        if (auto r = xdotool(x(), { "windowsize", id(w), "32767", "32767" }); !r)
            return r;
        e2e::ScreenRect& rect = *now;
        const bool within = e2e::wait_until([&] {
            rect = x().client_rect(w);
            return rect.width <= limit.width && rect.height <= limit.height;
        });
        if (!within)
            return ::testing::AssertionFailure() << "still " << rect.width << " x " << rect.height;
        const bool painted = e2e::wait_until([&] { return far_corner_painted(x(), w); });
        rect = x().client_rect(w);
        if (!app().process().running())
            return ::testing::AssertionFailure() << "the program ended";
        if (!painted)
            return ::testing::AssertionFailure() << "nothing painted at " << rect.width << " x " << rect.height;
        if (rect.width > limit.width || rect.height > limit.height)
            return ::testing::AssertionFailure() << "then " << rect.width << " x " << rect.height;
        return ::testing::AssertionSuccess();
    }
};

TEST_F(WindowSystemE2e, AWindowSizedToTheServersLimitComesBackWithinTheScreen)
{
    ASSERT_TRUE(start());
    const e2e::ScreenRect screen { 0, 0, kScreenWidth, kScreenHeight };
    e2e::ScreenRect now;
    // Each game screen, then the menu, whose buttons move at a new size.
    for (const Screen& s : kGameScreens) {
        SCOPED_TRACE(s.name);
        XWindow game = 0;
        ASSERT_TRUE(open(s.button, &game));
        EXPECT_TRUE(oversize(game, screen, &now));
        x().request_close(game);
        ASSERT_TRUE(back_at_menu());
    }
    EXPECT_TRUE(oversize(menu(), screen, &now));
    EXPECT_TRUE(quit());
}

// A screen wider than the largest texture and viewport that GL makes (16384
// with Mesa's llvmpipe): the 2D screen may take all of the width, the 3D
// screen only what its view can draw.
struct WideScreenE2e : WindowSystemE2e {
    static constexpr int kWide = 17000;
    static constexpr int kHigh = 700;
    static constexpr int kGlLimit = 16384;
    static void SetUpTestSuite() { start_server({ "-screen", "0", "17000x700x24" }); }
};

TEST_F(WideScreenE2e, TheThreeDViewTakesNoMoreThanGlCanDraw)
{
    ASSERT_TRUE(start());
    struct Case {
        Screen screen;
        int width;
    };
    const Case cases[] = { { kGameScreens[0], kWide }, { kGameScreens[1], kGlLimit } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.name);
        XWindow game = 0;
        ASSERT_TRUE(open(c.screen.button, &game));
        e2e::ScreenRect now;
        EXPECT_TRUE(oversize(game, { 0, 0, c.width, kHigh }, &now));
        const auto hints = x().size_hints(game);
        ASSERT_TRUE(hints);
        EXPECT_EQ(hints->second.width, c.width);
        EXPECT_EQ(now.width, c.width);
        EXPECT_EQ(now.height, kHigh);
        x().request_close(game);
        ASSERT_TRUE(back_at_menu());
    }
    EXPECT_TRUE(quit());
}

// Another client sizes a game window 2,000 times in a burst, in play: the
// newest size is the one the screen is laid out and painted at, and the
// game still answers its close control.
TEST_F(WindowSystemE2e, AStormOfResizesEndsWithTheGamePaintedAtTheLastSize)
{
    ASSERT_TRUE(start());
    constexpr int kResizes = 2000;
    const auto size_of = [](int k) { return std::pair { 400 + k % 211, 580 + k % 157 }; };
    for (const Screen& s : kGameScreens) {
        SCOPED_TRACE(s.name);
        XWindow game = 0;
        ASSERT_TRUE(open(s.button, &game));
        ASSERT_TRUE(begin_play(game));
        for (int k = 0; k < kResizes; ++k)
            x().resize(game, size_of(k).first, size_of(k).second);
        x().sync();
        const auto [last_w, last_h] = size_of(kResizes - 1);
        e2e::ScreenRect r;
        EXPECT_TRUE(e2e::wait_until([&] {
            r = x().client_rect(game);
            return r.width == last_w && r.height == last_h && far_corner_painted(x(), game);
        })) << r.width << " x " << r.height;
        ASSERT_TRUE(app().process().running());
        x().request_close(game);
        ASSERT_TRUE(back_at_menu());
    }
    EXPECT_TRUE(quit());
}

TEST_F(WindowSystemE2e, AGameWindowDestroyedByAnotherClientClosesLikeItsCloseControl)
{
    ASSERT_TRUE(start());
    for (const Screen& s : kGameScreens) {
        SCOPED_TRACE(s.name);
        XWindow game = 0;
        ASSERT_TRUE(open(s.button, &game));
        ASSERT_TRUE(begin_play(game));
        ASSERT_TRUE(xdotool(x(), { "windowclose", id(game) }));
        ASSERT_TRUE(back_at_menu());
        // The screen comes again in a new window, and its game waits for its
        // click as after any close.
        XWindow again = 0;
        ASSERT_TRUE(open(s.button, &again));
        EXPECT_TRUE(begin_play(again));
        x().request_close(again);
        ASSERT_TRUE(back_at_menu());
    }
    EXPECT_TRUE(quit());
}

TEST_F(WindowSystemE2e, TheMenuDestroyedByAnotherClientEndsTheProgramWithExitCodeZero)
{
    // At once, and after a game screen was destroyed the same way.
    for (bool visit : { false, true }) {
        SCOPED_TRACE(visit ? "after a game" : "straight away");
        renew();
        ASSERT_TRUE(start());
        if (visit) {
            XWindow game = 0;
            ASSERT_TRUE(open(GameTest::kPlay2d, &game));
            ASSERT_TRUE(xdotool(x(), { "windowclose", id(game) }));
            ASSERT_TRUE(back_at_menu());
        }
        ASSERT_TRUE(xdotool(x(), { "windowclose", id(menu()) }));
        EXPECT_EQ(app().process().wait_exit(), 0);
    }
}

}
