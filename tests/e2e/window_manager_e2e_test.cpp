// The real program under a real window manager (openbox), where frames,
// placement and the frame's buttons belong to it: the menu keeps its place
// across games at 100 %, 150 % and 200 %, offers maximise but no drag resize, shows
// its layout maximised, comes back from minimised, and the frame's close
// ends a game and then the program. The place rule is also held with no
// window manager at all.
#include "e2e/e2e_app.h"

#include "support/openbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using e2e::GameTest;
using e2e::ScreenRect;
using e2e::XWindow;

// Room for a 768 x 1134 window and its frame, with the pointer's parking
// place (1270, 1010) outside the centred windows at either scale.
const std::vector<std::string> kScreen { "-screen", "0", "1600x1300x24" };

bool same_place(const ScreenRect& a, const ScreenRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string describe(const ScreenRect& r)
{
    return std::to_string(r.width) + " x " + std::to_string(r.height) + " at " + std::to_string(r.x) + ", "
        + std::to_string(r.y);
}

bool has(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A light grey button face at (x, y) of a client image.
bool button_face_at(cairo_surface_t* image, int x, int y)
{
    const uint32_t p = e2e::pixel_at(image, x, y);
    const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    return r >= 200 && g >= 200 && b >= 200 && std::max({ r, g, b }) - std::min({ r, g, b }) <= 8;
}

struct Scale {
    const char* name;
    const char* resources;
    double ratio;
};
constexpr Scale kScales[] = { { "100 %", "", 1 }, { "150 %", "Xft.dpi:\t144\n", 1.5 }, { "200 %", "Xft.dpi:\t192\n", 2 } };

class PlacesTest : public GameTest {
protected:
    void TearDown() override
    {
        GameTest::TearDown();
        x().set_resources("");
    }

    // Three round trips from the menu to a game screen and back, each game
    // ended through `close`: the menu comes back exactly where it was, and
    // each game screen, once shown, comes back where it was too.
    void keeps_places(const std::function<void(XWindow)>& close)
    {
        for (const Scale& s : kScales) {
            SCOPED_TRACE(s.name);
            x().set_resources(s.resources);
            renew();
            ASSERT_TRUE(start(s.ratio));
            const ScreenRect menu_at = x().client_rect(menu());
            std::map<std::string, ScreenRect> game_at;
            const std::pair<const char*, e2e::Point> trips[] = { { "2D", kPlay2d }, { "3D", kPlay3d }, { "2D", kPlay2d } };
            for (const auto& [screen, button] : trips) {
                SCOPED_TRACE(screen);
                XWindow game = 0;
                ASSERT_TRUE(open(button, &game));
                const ScreenRect now = x().client_rect(game);
                if (auto [it, first] = game_at.emplace(screen, now); !first) {
                    EXPECT_TRUE(same_place(now, it->second))
                        << "game screen shown again at " << describe(now) << ", first at " << describe(it->second);
                }
                close(game);
                ASSERT_TRUE(back_at_menu());
                const ScreenRect back = x().client_rect(menu());
                EXPECT_TRUE(same_place(back, menu_at))
                    << "menu back at " << describe(back) << ", first at " << describe(menu_at);
            }
            EXPECT_TRUE(quit());
        }
    }
};

class OpenboxE2e : public PlacesTest {
protected:
    static void SetUpTestSuite()
    {
        start_server(kScreen);
        if (!server_started())
            return;
        try {
            s_openbox = new e2e::Openbox(x());
        } catch (const std::exception& e) {
            s_error = e.what();
        }
    }
    static void TearDownTestSuite()
    {
        delete s_openbox;
        s_openbox = nullptr;
        GameTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_NE(s_openbox, nullptr) << s_error;
    }

    static inline e2e::Openbox* s_openbox = nullptr;
    static inline std::string s_error;
};

TEST_F(OpenboxE2e, TheMenuKeepsItsPlaceAcrossGamesAtEveryScale)
{
    keeps_places([this](XWindow game) {
        // The frame really is there, and the game goes through its close.
        const e2e::FrameExtents f = e2e::frame_extents(x(), game);
        EXPECT_GT(f.top, 0) << "no title bar reported";
        x().close_through_window_manager(game);
    });
}

// Without a window manager the rule holds as well; nothing frames or
// places the windows.
class NoWindowManagerE2e : public PlacesTest {
protected:
    static void SetUpTestSuite() { start_server(kScreen); }
};

TEST_F(NoWindowManagerE2e, TheMenuKeepsItsPlaceAcrossGamesAtEveryScale)
{
    keeps_places([this](XWindow game) { x().request_close(game); });
}

TEST_F(OpenboxE2e, TheMenuOffersMaximiseButNoDragResizeAndMaximisedShowsItsLayout)
{
    ASSERT_TRUE(start());
    const ScreenRect designed = x().client_rect(menu());
    const std::vector<std::string> offered = x().atom_names(menu(), "_NET_WM_ALLOWED_ACTIONS");
    for (const char* action : { "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
             "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MOVE" })
        EXPECT_TRUE(has(offered, action)) << action << " not offered";

    // A user's drag on the frame's bottom-right corner, on the menu, then
    // the same on a sizeable game screen, which the window manager does
    // resize: by then it has long finished with the menu's.
    auto drag_corner = [this](XWindow w) {
        const ScreenRect r = x().client_rect(w);
        const e2e::FrameExtents f = e2e::frame_extents(x(), w);
        const int cx = r.x + r.width + int(f.right) - 1, cy = r.y + r.height + int(f.bottom) - 1;
        x().drag("", 1, cx, cy, cx + 160, cy + 120);
    };
    drag_corner(menu());
    const ScreenRect dragged = x().client_rect(menu());
    EXPECT_TRUE(same_place(dragged, designed)) << "menu dragged to " << describe(dragged);
    app().park_pointer();

    XWindow game = 0;
    ASSERT_TRUE(open(kPlay2d, &game));
    const ScreenRect game_before = x().client_rect(game);
    drag_corner(game);
    EXPECT_TRUE(e2e::wait_until([&] { return x().client_rect(game).width > game_before.width; }))
        << "the drag resized nothing at all";
    x().close_through_window_manager(game);
    ASSERT_TRUE(back_at_menu());
    EXPECT_TRUE(same_place(x().client_rect(menu()), designed));
    app().park_pointer();

    // Maximised: the layout rules run on the larger client area.
    x().change_state(menu(), true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    ScreenRect big;
    ASSERT_TRUE(e2e::wait_until([&] {
        big = x().client_rect(menu());
        return big.width > 1000 && big.height > 1000;
    })) << "not maximised: " << describe(big);
    e2e::Image shown;
    const int w = big.width, h = big.height;
    const bool laid_out = e2e::wait_until([&] {
        shown = app().shot(menu());
        // Play 3d, Play 2d and the site button along the bottom, inset 20 px
        // on both sides; the window's fill where the picture does not reach.
        for (int y : { h - 205, h - 151, h - 42 })
            for (int xx : { 24, w / 4, w - 24 })
                if (!button_face_at(shown.get(), xx, y))
                    return false;
        return !button_face_at(shown.get(), 10, h - 151) && e2e::pixel_at(shown.get(), 3, 3) == 0xFF5AA6FAu;
    });
    EXPECT_TRUE(laid_out) << "maximised menu, " << describe(big) << ": " << app().save(shown.get(), "maximised");

    // A click on Play 2d where the maximised layout shows it opens the game
    // (in the size the drag left it).
    app().click(menu(), { w / 4, h - 151 });
    ASSERT_TRUE(e2e::wait_until([&] { return app().mapped() == std::vector<XWindow> { game }; }))
        << "no game screen in place of the maximised menu";
    x().close_through_window_manager(game);
    std::string why;
    ASSERT_TRUE(app().wait_for(menu(), [&](cairo_surface_t*) { return true; }, "back", &why)) << why;

    x().change_state(menu(), false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    EXPECT_TRUE(e2e::wait_until([&] { return same_place(x().client_rect(menu()), designed); }))
        << "restored to " << describe(x().client_rect(menu()));
    EXPECT_TRUE(back_at_menu());
    EXPECT_TRUE(quit());
}

TEST_F(OpenboxE2e, AMinimisedMenuComesBackInPlaceAndTheFramesCloseEndsTheProgram)
{
    ASSERT_TRUE(start());
    const ScreenRect at = x().client_rect(menu());
    x().minimise(menu());
    ASSERT_TRUE(e2e::wait_until([&] { return !x().viewable(menu()); })) << "never minimised";
    EXPECT_TRUE(has(x().atom_names(menu(), "_NET_WM_STATE"), "_NET_WM_STATE_HIDDEN"));
    x().activate(menu());
    ASSERT_TRUE(back_at_menu());
    EXPECT_TRUE(same_place(x().client_rect(menu()), at));

    // The menu still plays after it: a game, closed through its frame.
    XWindow game = 0;
    ASSERT_TRUE(open(kPlay2d, &game));
    x().close_through_window_manager(game);
    ASSERT_TRUE(back_at_menu());

    x().close_through_window_manager(menu());
    EXPECT_EQ(app().process().wait_exit(), 0);
}

}
