// The 3D game screen of the real program under a private X server: the same
// picture as the 2D screen through its 3D view, input through its layer,
// the way back to the menu, and a best score per screen over one file.
#include "e2e/e2e_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

using e2e::GameTest;
using e2e::Image;
using e2e::XWindow;

using Game3dE2e = GameTest;

TEST_F(Game3dE2e, Play3dShowsTheGetReadyPictureOfThe2dScreen)
{
    ASSERT_TRUE(start());
    XWindow game2d = 0;
    ASSERT_TRUE(open(GameTest::kPlay2d, &game2d));
    Image flat = app().shot(game2d);
    x().request_close(game2d);
    ASSERT_TRUE(back_at_menu());

    XWindow game3d = 0;
    ASSERT_TRUE(open(GameTest::kPlay3d, &game3d));
    // open() waited until it was the only window shown; the 3D screen has
    // a window of its own.
    EXPECT_NE(game3d, game2d);
    const e2e::ScreenRect r = x().client_rect(game3d);
    EXPECT_EQ(r.width, e2e::kClientWidth);
    EXPECT_EQ(r.height, e2e::kClientHeight);

    std::optional<std::string> diff;
    std::string why;
    EXPECT_TRUE(app().wait_for(game3d, [&](cairo_surface_t* shown) {
        diff = e2e::difference_outside_rows(shown, flat.get(), e2e::kStripFirst, e2e::kStripLast);
        return !diff;
    }, "3d-get-ready", &why)) << diff.value_or("") << "; " << why << "; 2D picture " << app().save(flat.get(), "2d");
}

TEST_F(Game3dE2e, PressesOverAPipeFlapTheMonkey)
{
    ASSERT_TRUE(start());
    XWindow game = 0;
    ASSERT_TRUE(open(GameTest::kPlay3d, &game));

    // Until a pipe is well in view the presses go to a free spot; from then
    // on only onto a pipe's body (row 10 crosses every top pipe).
    e2e::FlightPlan plan;
    bool on_pipes = false;
    plan.press_at = [&](const e2e::Frame& f) -> std::optional<e2e::Point> {
        for (int e : f.pipes) {
            if (e >= 40 && e <= 340) {
                on_pipes = true;
                return e2e::Point { e + 36, 10 };
            }
        }
        if (on_pipes)
            return std::nullopt;
        return GameTest::kFreeSpot;
    };
    auto flaps_on_pipes = [](const e2e::Flight& f) {
        return std::count_if(
            f.presses.begin(), f.presses.end(), [](const e2e::Press& p) { return p.on_pipe && p.rose; });
    };
    plan.done = [&](const e2e::Flight& f) { return flaps_on_pipes(f) >= 3; };

    // A crash into a pipe before three such flaps: "Replay" and again.
    e2e::Flight flight;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        on_pipes = false;
        ASSERT_TRUE(begin_play(game));
        flight = e2e::fly(app(), game, plan);
        if (!flight.over)
            break;
        app().click(game, GameTest::kReplay);
        std::string why;
        ASSERT_TRUE(app().wait_for(game, e2e::shows_get_ready, "replay", &why)) << why;
    }
    EXPECT_GE(flaps_on_pipes(flight), 3) << flight.presses.size() << " presses, " << flight.flaps_seen << " flaps";
    EXPECT_TRUE(game_over(game));
}

TEST_F(Game3dE2e, CloseControlInPlayAndOkayBringTheMenuBack)
{
    ASSERT_TRUE(start());
    XWindow game = 0;
    ASSERT_TRUE(open(GameTest::kPlay3d, &game));
    ASSERT_TRUE(begin_play(game));
    x().request_close(game);
    ASSERT_TRUE(back_at_menu());
    EXPECT_FALSE(x().viewable(game));

    Image panel;
    ASSERT_TRUE(open(GameTest::kPlay3d, &game));
    ASSERT_TRUE(play_a_lost_game(game, &panel));
    app().click(game, GameTest::kOkay);
    ASSERT_TRUE(back_at_menu());
    EXPECT_FALSE(x().viewable(game));
    EXPECT_TRUE(quit());
}

// The keys go where the pointer is when that lies inside the window with
// the focus: here the view's GL drawable, which passes them on to the 3D
// window.
TEST_F(Game3dE2e, KeysReachTheScreenWithThePointerOverTheView)
{
    ASSERT_TRUE(start());
    XWindow game = 0;
    ASSERT_TRUE(open(GameTest::kPlay3d, &game));
    const e2e::ScreenRect r = x().client_rect(game);
    x().move_pointer(r.x + r.width / 2, r.y + r.height / 3);
    app().tap_key(game, "space");
    std::string why;
    ASSERT_TRUE(app().wait_for(game, e2e::shows_play, "3d-space-starts-play", &why)) << why;
    app().tap_key(game, "Escape");
    ASSERT_TRUE(back_at_menu());
    EXPECT_TRUE(quit());
}

// The file as the program writes it: one Settings section, a Best entry, an
// empty line, every line ended by CR LF.
std::optional<int> stored_best(const std::optional<std::string>& file)
{
    static const std::regex shape("\\[Settings\\]\r\nBest=(-?[0-9]+)\r\n(\r\n)?");
    std::smatch m;
    if (!file || !std::regex_match(*file, m, shape))
        return std::nullopt;
    return std::stoi(m[1]);
}

TEST_F(Game3dE2e, EachScreenKeepsItsOwnBestWhileTheFileKeepsTheHighest)
{
    ASSERT_TRUE(start());
    XWindow game3d = 0;
    XWindow game2d = 0;
    Image panel;

    // 3D first: it reads the file (none yet) on its first showing.
    ASSERT_TRUE(open(GameTest::kPlay3d, &game3d));
    ASSERT_TRUE(play_a_lost_game(game3d, &panel));
    const e2e::PanelNumber zero = e2e::panel_score(panel.get());
    EXPECT_EQ(e2e::panel_best(panel.get()), zero);
    app().click(game3d, GameTest::kOkay);
    ASSERT_TRUE(back_at_menu());
    EXPECT_EQ(app().scores(), std::nullopt);

    // A point on the 2D screen is its new best, and stored.
    ASSERT_TRUE(open(GameTest::kPlay2d, &game2d));
    ASSERT_TRUE(play_a_scoring_game(game2d, zero, &panel));
    const e2e::PanelNumber one = e2e::panel_score(panel.get());
    EXPECT_EQ(e2e::panel_best(panel.get()), one) << app().save(panel.get(), "2d-point");
    EXPECT_EQ(stored_best(app().scores()), 1) << app().scores().value_or("(no file)");
    app().click(game2d, GameTest::kOkay);
    ASSERT_TRUE(back_at_menu());

    // The 3D screen read the file before that point and keeps its own best.
    ASSERT_TRUE(open(GameTest::kPlay3d, &game3d));
    ASSERT_TRUE(play_a_lost_game(game3d, &panel));
    EXPECT_EQ(e2e::panel_best(panel.get()), zero) << app().save(panel.get(), "3d-own-best");
    EXPECT_EQ(stored_best(app().scores()), 1);

    // Meanwhile a higher best reaches the file (another run of the game).
    // A point on the 3D screen beats its own best, but the file keeps 7.
    app().write_scores("[Settings]\r\nBest=7\r\n");
    app().click(game3d, GameTest::kReplay);
    std::string why;
    ASSERT_TRUE(app().wait_for(game3d, e2e::shows_get_ready, "replay", &why)) << why;
    ASSERT_TRUE(play_a_scoring_game(game3d, zero, &panel));
    EXPECT_EQ(e2e::panel_score(panel.get()), one) << app().save(panel.get(), "3d-point");
    EXPECT_EQ(e2e::panel_best(panel.get()), one) << app().save(panel.get(), "3d-point");
    EXPECT_EQ(stored_best(app().scores()), 7) << app().scores().value_or("(no file)");
    app().click(game3d, GameTest::kOkay);
    ASSERT_TRUE(back_at_menu());

    // The 2D screen still compares with its own best of 1.
    ASSERT_TRUE(open(GameTest::kPlay2d, &game2d));
    ASSERT_TRUE(play_a_lost_game(game2d, &panel));
    EXPECT_EQ(e2e::panel_best(panel.get()), one) << app().save(panel.get(), "2d-own-best");
    app().click(game2d, GameTest::kOkay);
    ASSERT_TRUE(back_at_menu());
    EXPECT_TRUE(quit());
    EXPECT_EQ(stored_best(app().scores()), 7) << app().scores().value_or("(no file)");
}

}
