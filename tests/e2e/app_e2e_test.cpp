// The real program under a private X server, driven with real input: the
// menu, the 2D game from the get-ready overlay to the game-over panel and
// back, the site button and the score file.
#include "e2e/e2e_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using e2e::GameTest;
using e2e::Image;
using e2e::XWindow;
using namespace std::chrono_literals;

using AppE2e = GameTest;

TEST_F(AppE2e, MenuComesUpAloneWithItsButtonsAndAFloatingTitle)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(app().mapped(), std::vector<XWindow> { menu() });
    const e2e::ScreenRect r = x().client_rect(menu());
    EXPECT_EQ(r.width, e2e::kClientWidth);
    EXPECT_EQ(r.height, e2e::kClientHeight);

    // The title swings 37 px up and down once a second.
    Image first = app().shot(menu());
    const std::optional<int> top = e2e::title_top(first.get());
    ASSERT_TRUE(top) << app().save(first.get(), "no-title");
    std::optional<int> moved;
    EXPECT_TRUE(e2e::wait_until([&] {
        moved = e2e::title_top(app().shot(menu()).get());
        return moved && std::abs(*moved - *top) >= 10;
    })) << "the title stays at row " << *top;
}

TEST_F(AppE2e, Play2dShowsTheGetReadyOverlayInPlaceOfTheMenu)
{
    ASSERT_TRUE(start());
    XWindow game = 0;
    // open() waits until the game window is the only one shown.
    ASSERT_TRUE(open(GameTest::kPlay2d, &game));
    const e2e::ScreenRect r = x().client_rect(game);
    EXPECT_EQ(r.width, e2e::kClientWidth);
    EXPECT_EQ(r.height, e2e::kClientHeight);

    // The monkey waits behind the overlay at its start, (96, 248) 50 x 50,
    // below the firebrick "GET READY!".
    Image ready = app().shot(game);
    const std::optional<double> monkey = e2e::monkey_y(ready.get(), 160);
    ASSERT_TRUE(monkey) << app().save(ready.get(), "ready");
    EXPECT_NEAR(*monkey, 248 + 25, 10) << app().save(ready.get(), "ready");
}

// Follows the first pipe from frame to frame: the largest edge not to the
// right of where it was (a pipe coming in later appears further right).
std::vector<int> first_pipe_track(const e2e::Flight& flight)
{
    std::vector<int> track;
    for (const e2e::Frame& f : flight.frames) {
        std::optional<int> edge;
        for (int e : f.pipes)
            if (track.empty() || e <= track.back())
                edge = e;
        if (edge)
            track.push_back(*edge);
    }
    return track;
}

TEST_F(AppE2e, PipesScrollInFromTheRightAndTheGameEndsWhenTheMonkeyFalls)
{
    ASSERT_TRUE(start());
    XWindow game = 0;
    ASSERT_TRUE(open(GameTest::kPlay2d, &game));
    ASSERT_TRUE(begin_play(game));

    // New pipes start off the client at X 484 (the window is 400 wide with
    // no frame reported) and come into view after some 20 ticks; the monkey
    // needs flaps to see them.
    const e2e::Flight flight = e2e::fly(app(), game, free_spot_plan([](const e2e::Flight& f) {
        const std::vector<int> track = first_pipe_track(f);
        return track.size() >= 4 && track.front() - track.back() >= 50;
    }));
    ASSERT_FALSE(flight.over) << "the game ended before a pipe had crossed 50 px";
    EXPECT_GT(flight.flaps_seen, 0);
    const std::vector<int> track = first_pipe_track(flight);
    ASSERT_GE(track.size(), 4u);
    EXPECT_GE(track.front() - track.back(), 50);
    // It enters at the right edge: its body's edge first shows at x 382 (a
    // few missed frames allowed).
    EXPECT_GE(track.front(), 355) << "the first pipe appeared inside the client";
    for (size_t i = 1; i < track.size(); ++i)
        EXPECT_EQ((track[i - 1] - track[i]) % 5, 0) << "from " << track[i - 1] << " to " << track[i];

    // Without presses the monkey falls to the ground.
    EXPECT_TRUE(game_over(game));
}

TEST_F(AppE2e, ReplayBringsBackTheOverlayAndOkayTheMenu)
{
    ASSERT_TRUE(start());
    XWindow game = 0;
    ASSERT_TRUE(open(GameTest::kPlay2d, &game));
    Image panel;
    ASSERT_TRUE(play_a_lost_game(game, &panel));

    app().click(game, GameTest::kReplay);
    std::string why;
    EXPECT_TRUE(app().wait_for(game, e2e::shows_get_ready, "replay", &why)) << why;
    // A new game from there, lost again; "Okay" leaves the screen.
    ASSERT_TRUE(play_a_lost_game(game, &panel));
    app().click(game, GameTest::kOkay);
    EXPECT_TRUE(back_at_menu());
    EXPECT_FALSE(x().viewable(game));

    // And the menu plays again.
    EXPECT_TRUE(open(GameTest::kPlay2d, &game));
}

TEST_F(AppE2e, CloseRequestInPlayBringsTheMenuBackAndTheNextGameWaitsForItsClick)
{
    ASSERT_TRUE(start());
    XWindow game = 0;
    ASSERT_TRUE(open(GameTest::kPlay2d, &game));
    ASSERT_TRUE(begin_play(game));
    x().request_close(game);
    ASSERT_TRUE(back_at_menu());
    EXPECT_FALSE(x().viewable(game));

    // The abandoned game is reset; the overlay holds the new one, so after
    // the time a fall to the ground takes the monkey is still where it was.
    // (The first tick may still lift the score label over the overlay.)
    ASSERT_TRUE(open(GameTest::kPlay2d, &game));
    Image before;
    ASSERT_TRUE(app().shot_after_a_tick(game, &before));
    std::this_thread::sleep_for(1500ms);
    Image after = app().shot(game);
    EXPECT_TRUE(e2e::shows_get_ready(after.get())) << app().save(after.get(), "after");
    EXPECT_EQ(e2e::difference_outside_rows(after.get(), before.get(), e2e::kStripFirst, e2e::kStripLast),
        std::nullopt)
        << app().save(before.get(), "before") << " " << app().save(after.get(), "after");
    EXPECT_TRUE(begin_play(game));
}

TEST_F(AppE2e, CloseRequestOnTheMenuEndsTheProgramWithExitCodeZero)
{
    // At once, and after a visit to a game screen.
    for (bool visit : { false, true }) {
        SCOPED_TRACE(visit ? "after a game" : "straight away");
        renew();
        ASSERT_TRUE(start());
        if (visit) {
            XWindow game = 0;
            Image panel;
            ASSERT_TRUE(open(GameTest::kPlay2d, &game));
            ASSERT_TRUE(play_a_lost_game(game, &panel));
            app().click(game, GameTest::kOkay);
            ASSERT_TRUE(back_at_menu());
        }
        EXPECT_TRUE(quit());
        EXPECT_TRUE(x().find_windows("Skitterlark").empty());
    }
}

TEST_F(AppE2e, SiteButtonRunsTheOpenerOnceWithTheMakersAddress)
{
    ASSERT_TRUE(start());
    app().click(menu(), GameTest::kSite);
    EXPECT_TRUE(e2e::wait_until([&] { return app().opener_log().find("--end--") != std::string::npos; }))
        << "the opener never ran";
    // The menu stays as it was.
    EXPECT_TRUE(back_at_menu());
    EXPECT_TRUE(quit());
    EXPECT_EQ(app().opener_log(), "1\nhttps://example.org/skitterlark\n--end--\n");
}

// ---- double clicks that bring up another window ------------------------------

// Presses at `at` in `from`, waits for `next` to be shown and presses the same
// place on the screen again, as the second press of a double click. False
// when the window came too late for the two to be one double click.
bool double_click_into(const e2e::Xvfb& x, const e2e::GameApp& app, XWindow from, e2e::Point at,
    const std::function<XWindow()>& next)
{
    const e2e::ScreenRect r = x.client_rect(from);
    const auto first = std::chrono::steady_clock::now();
    app.click(from, at);
    XWindow shown = 0;
    e2e::wait_until([&] { return (shown = next()) != 0; }, 350ms);
    if (!shown || std::chrono::steady_clock::now() - first > 350ms)
        return false;
    x.click(r.x + at.x, r.y + at.y);
    return true;
}

// "Okay" takes the player to the menu, whose site button lies under it.
TEST_F(AppE2e, ADoubleClickOnOkayDoesNotOpenTheSitePage)
{
    bool paired = false;
    for (int attempt = 1; attempt <= 3 && !paired; ++attempt) {
        renew();
        ASSERT_TRUE(start());
        XWindow game = 0;
        Image panel;
        ASSERT_TRUE(open(GameTest::kPlay2d, &game));
        ASSERT_TRUE(play_a_lost_game(game, &panel));
        ASSERT_EQ(x().client_rect(game).x, x().client_rect(menu()).x) << "the menu comes up elsewhere";
        ASSERT_EQ(x().client_rect(game).y, x().client_rect(menu()).y) << "the menu comes up elsewhere";
        paired = double_click_into(x(), app(), game, GameTest::kOkay,
            [&] { return x().viewable(menu()) ? menu() : XWindow(0); });
    }
    ASSERT_TRUE(paired) << "the menu never came up within a double click's time";
    ASSERT_TRUE(back_at_menu());
    // Past the opener's own two seconds, a click of its own opens the page:
    // once it has, the double click's second press was handled long before.
    std::this_thread::sleep_for(2100ms);
    app().click(menu(), GameTest::kSite);
    EXPECT_TRUE(e2e::wait_until([&] { return app().opener_log().find("--end--") != std::string::npos; }))
        << "the opener never ran";
    EXPECT_TRUE(quit());
    EXPECT_EQ(app().opener_log(), "1\nhttps://example.org/skitterlark\n--end--\n");
}

// "Play 2d" brings up the game screen, whose get-ready overlay lies under it.
TEST_F(AppE2e, ADoubleClickOnPlay2dDoesNotStartTheGame)
{
    bool paired = false;
    XWindow game = 0;
    for (int attempt = 1; attempt <= 3 && !paired; ++attempt) {
        renew();
        ASSERT_TRUE(start());
        paired = double_click_into(x(), app(), menu(), GameTest::kPlay2d, [&] {
            for (XWindow w : app().mapped())
                if (w != menu())
                    return game = w;
            return XWindow(0);
        });
    }
    ASSERT_TRUE(paired) << "the game screen never came up within a double click's time";
    std::string why;
    ASSERT_TRUE(app().wait_for(game, e2e::shows_get_ready, "get-ready", &why)) << why;
    // A second and more of ticks: the overlay still waits for its click.
    std::this_thread::sleep_for(1s);
    Image held = app().shot(game);
    EXPECT_TRUE(e2e::shows_get_ready(held.get())) << app().save(held.get(), "held");
    EXPECT_FALSE(e2e::shows_play(held.get())) << app().save(held.get(), "held");
    EXPECT_TRUE(begin_play(game));
}

// Two clicks on "Replay" that wait in the X server while the program is
// stopped count by when they happened: 700 ms apart they are two clicks
// (the second, on the overlay that Replay brings, starts play), 100 ms
// apart a double click whose second press makes no click.
TEST_F(AppE2e, ClicksThatWaitThroughAStallCountByWhenTheyHappened)
{
    struct Case {
        const char* what;
        std::chrono::milliseconds apart;
        bool plays;
    };
    const Case cases[] = { { "100 ms apart", 100ms, false }, { "700 ms apart", 700ms, true } };
    ASSERT_TRUE(start());
    XWindow game = 0;
    ASSERT_TRUE(open(GameTest::kPlay2d, &game));
    const pid_t pid = app().process().pid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image panel;
        ASSERT_TRUE(play_a_lost_game(game, &panel));
        std::this_thread::sleep_for(600ms); // no pair with the game's last press
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        app().click(game, GameTest::kReplay);
        std::this_thread::sleep_for(c.apart);
        app().click(game, GameTest::kReplay);
        std::this_thread::sleep_for(800ms);
        ASSERT_EQ(::kill(pid, SIGCONT), 0);

        std::string why;
        if (c.plays) {
            EXPECT_TRUE(app().wait_for(game, e2e::shows_play, "play", &why)) << why;
            continue;
        }
        ASSERT_TRUE(app().wait_for(game, e2e::shows_get_ready, "get-ready", &why)) << why;
        std::this_thread::sleep_for(1s);
        Image held = app().shot(game);
        EXPECT_TRUE(e2e::shows_get_ready(held.get())) << app().save(held.get(), "held");
        EXPECT_FALSE(e2e::shows_play(held.get())) << app().save(held.get(), "held");
    }
}

// ---- the best score ---------------------------------------------------------

TEST_F(AppE2e, GameWithoutPointsReadsTheBestScoreAndWritesNothing)
{
    struct Case {
        const char* name;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        { "no file", std::nullopt },
        { "best 7", std::string("[Settings]\r\nBest=7\r\n") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        if (c.file)
            app().write_scores(*c.file);
        ASSERT_TRUE(start());
        XWindow game = 0;
        Image panel;
        ASSERT_TRUE(open(GameTest::kPlay2d, &game));
        ASSERT_TRUE(play_a_lost_game(game, &panel));

        // The score reads 0; the best, drawn in the same font, reads the
        // same only when the file held none.
        const e2e::PanelNumber score = e2e::panel_score(panel.get());
        const e2e::PanelNumber best = e2e::panel_best(panel.get());
        ASSERT_GT(score.width, 0) << app().save(panel.get(), "panel");
        ASSERT_GT(best.width, 0) << app().save(panel.get(), "panel");
        if (c.file) {
            EXPECT_NE(best, score) << app().save(panel.get(), "panel");
            EXPECT_LE(best.width, score.width + 2) << "more than one digit";
        } else {
            EXPECT_EQ(best, score) << app().save(panel.get(), "panel");
        }

        app().click(game, GameTest::kOkay);
        ASSERT_TRUE(back_at_menu());
        EXPECT_TRUE(quit());
        EXPECT_EQ(app().scores(), c.file);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(app().home()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".Scores.dat.skitterlark-"))
                << "a temporary file is left: " << entry.path();
    }
}

TEST_F(AppE2e, FirstPointCreatesTheScoreFileWithTheNewBest)
{
    ASSERT_TRUE(start());
    XWindow game = 0;
    Image lost;
    ASSERT_TRUE(open(GameTest::kPlay2d, &game));
    ASSERT_TRUE(play_a_lost_game(game, &lost));
    const e2e::PanelNumber zero = e2e::panel_score(lost.get());
    app().click(game, GameTest::kReplay);

    Image won;
    std::string why;
    ASSERT_TRUE(app().wait_for(game, e2e::shows_get_ready, "replay", &why)) << why;
    ASSERT_TRUE(play_a_scoring_game(game, zero, &won));
    // The new best shows beside the score, and is stored.
    EXPECT_EQ(e2e::panel_best(won.get()), e2e::panel_score(won.get())) << app().save(won.get(), "panel");
    EXPECT_EQ(app().scores(), "[Settings]\r\nBest=1\r\n\r\n");
}

}
