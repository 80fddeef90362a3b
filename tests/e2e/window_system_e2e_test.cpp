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

struct WindowSystemE2e : GameTest {
    static constexpr Screen kGameScreens[] = { { "2D", kPlay2d }, { "3D", kPlay3d } };
};

TEST_F(WindowSystemE2e, AWindowSizedToTheServersLimitComesBackWithinTheScreen)
{
    ASSERT_TRUE(start());
    // Each game screen, then the menu (whose buttons move at a new size);
    // once xdotool has ended the
    // server has made the window 32767 x 32767. At the screen's origin the
    // whole screen can show what the window paints.
    auto size_back = [&](XWindow w) -> ::testing::AssertionResult {
        if (auto r = xdotool(x(), { "windowmove", id(w), "0", "0" }); !r)
            return r;
        if (auto r = xdotool(x(), { "windowsize", id(w), "32767", "32767" }); !r)
            return r;
        e2e::ScreenRect rect;
        const bool within = e2e::wait_until([&] {
            rect = x().client_rect(w);
            return rect.width <= kScreenWidth && rect.height <= kScreenHeight;
        });
        if (!within)
            return ::testing::AssertionFailure() << "still " << rect.width << " x " << rect.height;
        // It paints at that size, out to its far corner, where the server
        // leaves an unpainted window black.
        const bool painted = e2e::wait_until([&] {
            rect = x().client_rect(w);
            e2e::Image shot = app().shot(w);
            return e2e::pixel_at(shot.get(), rect.width - 2, rect.height - 2) != 0xFF000000u;
        });
        if (!app().process().running())
            return ::testing::AssertionFailure() << "the program ended";
        if (!painted)
            return ::testing::AssertionFailure() << "nothing painted at " << rect.width << " x " << rect.height;
        if (rect.width > kScreenWidth || rect.height > kScreenHeight)
            return ::testing::AssertionFailure() << "then " << rect.width << " x " << rect.height;
        return ::testing::AssertionSuccess();
    };
    for (const Screen& s : kGameScreens) {
        SCOPED_TRACE(s.name);
        XWindow game = 0;
        ASSERT_TRUE(open(s.button, &game));
        EXPECT_TRUE(size_back(game));
        x().request_close(game);
        ASSERT_TRUE(app().process().running());
        ASSERT_TRUE(back_at_menu());
    }
    EXPECT_TRUE(size_back(menu()));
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
