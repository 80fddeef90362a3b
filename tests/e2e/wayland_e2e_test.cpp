// Native Wayland: the backend's frames and the real program on weston, with
// SDL's Wayland driver. There SDL has no software framebuffer, so frames go
// through GL; the window frame is libdecor's and none is reported.
#include "e2e/e2e_app.h"
#include "e2e/frames.h"
#include "support/density.h"
#include "support/weston.h"

#include "ui/platform/platform.h"
#include "ui/sdl/sdl_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

namespace {

using e2e::Image;
using e2e::pattern;
using namespace std::chrono_literals;

using WaylandBackend = e2e::WestonSuite;
using WaylandE2e = e2e::WestonSuite;

// Where the screens' buttons are, in client (here: output) coordinates.
constexpr e2e::Point kPlay3d { 192, 362 };
constexpr e2e::Point kPlay2d { 192, 416 };
constexpr e2e::Point kOverlay { 300, 220 };
constexpr e2e::Point kOkay { 100, 516 };
constexpr e2e::Point kFreeSpot { 20, 460 };

// The top-left `w` x `h` of `image`.
Image top_left(cairo_surface_t* image, int w, int h)
{
    Image part(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* cr = cairo_create(part.get());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return part;
}

TEST_F(WaylandBackend, FramesShowPixelForPixelFromTheFirstShowingOnAndNoFrameIsReported)
{
    ASSERT_TRUE(desktop_started()) << desktop_error();
    e2e::ScopedEnv env;
    for (const auto& [name, value] : weston().client_env())
        env.set(name, value.c_str());
    std::string error;
    std::unique_ptr<ui::Platform> platform = ui::sdl::create_platform(&error);
    ASSERT_NE(platform, nullptr) << error;
    auto pump = [&] {
        ui::PlatformEvent e;
        while (platform->poll_event(e)) { }
    };
    // weston draws its arrow over the window; it is kept in the far corner,
    // and the corner is not compared.
    weston().pointer_to_corner();
    std::string why;
    auto output_shows = [&](cairo_surface_t* expected) {
        Image want = top_left(expected, 384 - 32, 567 - 32);
        return e2e::wait_until([&] {
            why = e2e::image_difference(top_left(weston().screenshot().get(), 384 - 32, 567 - 32).get(), want.get())
                      .value_or("");
            return why.empty();
        }, e2e::kDeadline, pump);
    };

    std::unique_ptr<ui::PlatformWindow> w = platform->create_window({ ui::WindowKind::Raster, "Wayland frames" });
    // Presented while hidden, shown by showing alone.
    Image frame = pattern(384, 567);
    w->present(frame.get(), {});
    w->show();
    EXPECT_TRUE(output_shows(frame.get())) << "first frame: " << why;

    // Two separate areas changed, one of them at the far corner; only those
    // named as damaged.
    const auto damage = e2e::paint_two_areas(frame.get());
    w->present(frame.get(), damage);
    EXPECT_TRUE(output_shows(frame.get())) << "damaged parts: " << why;

    // Hidden and shown again: the last frame, without a new one.
    w->hide();
    EXPECT_TRUE(e2e::wait_until([&] {
        return e2e::image_difference(weston().screenshot().get(), frame.get()).has_value();
    }, e2e::kDeadline, pump)) << "the hidden window still shows";
    w->show();
    EXPECT_TRUE(output_shows(frame.get())) << "shown again: " << why;

    // libdecor draws the frame and SDL reports none, so W and H get the
    // nominal allowance.
    for (int i = 0; i < 10; ++i) {
        pump();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(w->frame_extents(), ui::Margins {});
    w.reset();
    platform.reset();
}

// weston's output at scale 2: 384 x 567 logical px on 768 x 1134 device px.
class WaylandAtScale2 : public e2e::WestonSuite {
protected:
    static void SetUpTestSuite() { start_desktop(2); }
};

// A moving box presented as a game's frames are: whole once, then only the
// device pixels of its old and new places. The output ends up showing the
// last frame pixel for pixel, as a full present shows it.
TEST_F(WaylandAtScale2, PartialFramesAddUpToAFullPresentOfTheLastFrame)
{
    ASSERT_TRUE(desktop_started()) << desktop_error();
    e2e::ScopedEnv env;
    for (const auto& [name, value] : weston().client_env())
        env.set(name, value.c_str());
    std::string error;
    std::unique_ptr<ui::Platform> platform = ui::sdl::create_platform(&error);
    ASSERT_NE(platform, nullptr) << error;
    auto pump = [&] {
        ui::PlatformEvent e;
        while (platform->poll_event(e)) { }
    };
    weston().pointer_to_corner();
    std::unique_ptr<ui::PlatformWindow> w = platform->create_window({ ui::WindowKind::Raster, "Wayland partial frames" });
    w->show();
    // The window learns its output's scale once it is on it.
    ASSERT_TRUE(e2e::wait_until([&] { return w->pixel_ratio() == 2; }, e2e::kDeadline, pump))
        << "pixel ratio " << w->pixel_ratio();
    const int dw = ui::device_length(384, 2), dh = ui::device_length(567, 2);
    w->present(e2e::frame_with_box(dw, dh, 2, e2e::kMovingBoxStart).get(), {});
    const Image last = e2e::present_box_moves(*w, dw, dh, 2);
    // weston's arrow covers the corner's last 32 logical px.
    const Image want = top_left(last.get(), dw - 64, dh - 64);
    std::string why;
    EXPECT_TRUE(e2e::wait_until([&] {
        why = e2e::image_difference(top_left(weston().screenshot().get(), dw - 64, dh - 64).get(), want.get()).value_or("");
        return why.empty();
    }, e2e::kDeadline, pump)) << why;
    w.reset();
    platform.reset();
}

// The real program played on weston's output, at its scale: every frame is
// what a full repaint shows (the monkey whole and moving, the pipes'
// outline, the strip's phase), as on X11.
void play_and_watch_frames(const e2e::Xvfb& x, const e2e::Weston& weston)
{
    const int scale = weston.scale();
    e2e::GameApp home(x);
    auto env = weston.client_env();
    env["HOME"] = home.home().string();
    env["XDG_CONFIG_HOME"] = (home.home() / ".config").string();
    e2e::ChildProcess program = x.spawn({ SKL_BINARY }, env);
    weston.pointer_to_corner();
    auto logical = [&] {
        const Image shown = weston.screenshot();
        return Image(skl::test::scaled(shown.get(), 1.0 / scale, 384, 567).release());
    };
    Image last;
    auto shows = [&](const std::function<bool(cairo_surface_t*)>& what, std::chrono::milliseconds timeout) {
        return e2e::wait_until([&] {
            last = logical();
            return what(last.get()) || !program.running();
        }, timeout) && program.running();
    };
    auto press = [&](e2e::Point at) {
        weston.click(at.x * scale + scale / 2, at.y * scale + scale / 2);
        weston.pointer_to_corner();
    };
    // As above: a press on a window weston has just mapped may be lost.
    auto press_for = [&](e2e::Point at, const std::function<bool(cairo_surface_t*)>& what, const std::string& label) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            press(at);
            if (shows(what, 3s))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << label << " never showed; last: " << home.save(last.get(), label);
    };
    ASSERT_TRUE(shows(e2e::shows_menu, e2e::kDeadline)) << home.save(last.get(), "motion-menu");
    ASSERT_TRUE(press_for(kPlay2d, e2e::shows_get_ready, "motion-get-ready"));
    ASSERT_TRUE(press_for(kOverlay, e2e::shows_play, "motion-play"));

    // Presses on the floor under the strip, where weston's arrow, which
    // stays where a press left it, covers nothing that is checked.
    constexpr e2e::Point kOnTheFloor { 300, 530 };
    const e2e::Motion m = e2e::watch_play([&] { return weston.screenshot(); }, scale, [&] { press(kOnTheFloor); });
    EXPECT_FALSE(m.fault) << *m.fault << "; " << home.save(m.last.get(), "motion-fault");
    EXPECT_GE(m.frames, 20);
    EXPECT_GE(m.pipes_checked, 3) << "few pipes came into view";
    EXPECT_GE(m.monkey_range, 30) << "the monkey did not move";
    ASSERT_TRUE(shows(e2e::shows_game_over, e2e::kDeadline)) << home.save(last.get(), "motion-game-over");

    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
}

TEST_F(WaylandAtScale2, FramesInPlayKeepTheMonkeyWholeThePipesRimmedAndTheStripInPhase)
{
    ASSERT_TRUE(desktop_started()) << desktop_error();
    play_and_watch_frames(x(), weston());
}

TEST_F(WaylandE2e, FramesInPlayKeepTheMonkeyWholeThePipesRimmedAndTheStripInPhase)
{
    ASSERT_TRUE(desktop_started()) << desktop_error();
    play_and_watch_frames(x(), weston());
}

TEST(WaylandFullscreen, ARasterWindowInFullScreenShowsItsFrameAtTheFitsPlaceBetweenBars)
{
    // An output larger than the client: 800 x 600 fits it at 600 / 567,
    // 407 px wide at x 196.
    std::optional<e2e::Xvfb> x;
    std::optional<e2e::Weston> weston;
    try {
        x.emplace();
        weston.emplace(*x, 800, 600);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    e2e::ScopedEnv env;
    for (const auto& [name, value] : weston->client_env())
        env.set(name, value.c_str());
    std::string error;
    std::unique_ptr<ui::Platform> platform = ui::sdl::create_platform(&error);
    ASSERT_NE(platform, nullptr) << error;
    auto pump = [&] {
        ui::PlatformEvent e;
        while (platform->poll_event(e)) { }
    };
    weston->pointer_to_corner();
    std::unique_ptr<ui::PlatformWindow> w = platform->create_window({ ui::WindowKind::Raster, "Wayland full screen" });
    w->set_bar_colour(0xFF5AA6FF);
    Image frame = pattern(384, 567);
    w->present(frame.get(), {});
    w->show();
    w->set_fullscreen(true);
    ASSERT_TRUE(e2e::wait_until([&] { return w->fullscreen(); }, e2e::kDeadline, pump)) << "never in full screen";
    ASSERT_NEAR(w->pixel_ratio(), 600.0 / 567, 1e-4);
    Image big = pattern(407, 600);
    std::string why;
    EXPECT_TRUE(e2e::wait_until([&] {
        w->present(big.get(), {});
        Image shown = weston->screenshot();
        const uint32_t left = e2e::pixel_at(shown.get(), 10, 300);
        const uint32_t right = e2e::pixel_at(shown.get(), 700, 100);
        Image inside(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 407, 560));
        cairo_t* cr = cairo_create(inside.get());
        cairo_set_source_surface(cr, shown.get(), -196, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        why = e2e::image_difference(inside.get(), top_left(big.get(), 407, 560).get()).value_or("");
        if (left != 0xFF5AA6FF || right != 0xFF5AA6FF)
            why += " bars " + std::to_string(left) + " " + std::to_string(right);
        return why.empty();
    }, e2e::kDeadline, pump)) << why;
    w.reset();
    platform.reset();
}

bool loaded(pid_t pid, const std::string& library)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}

// Flaps whenever the monkey sinks below the middle of the sky, until a pipe
// pair is in full view; returns the opening it showed.
std::optional<e2e::Gap> fly_until_a_pair_shows(const e2e::Weston& weston)
{
    const auto deadline = std::chrono::steady_clock::now() + e2e::kDeadline;
    auto last_press = std::chrono::steady_clock::now() - 1s;
    while (std::chrono::steady_clock::now() < deadline) {
        Image shown = weston.screenshot();
        if (e2e::shows_game_over(shown.get()))
            return std::nullopt;
        for (int edge : e2e::pipe_edges(shown.get()))
            if (edge >= 100 && edge <= 300)
                if (auto gap = e2e::pipe_gap(shown.get(), edge))
                    return gap;
        const auto monkey = e2e::monkey_y(shown.get());
        if (monkey && *monkey > 240 && std::chrono::steady_clock::now() - last_press > 300ms) {
            weston.click(kFreeSpot.x, kFreeSpot.y);
            last_press = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

TEST_F(WaylandE2e, TheProgramPlaysBothScreensWithTheDesignedPipesAndLibdecorsFrame)
{
    ASSERT_TRUE(desktop_started()) << desktop_error();
    e2e::GameApp home(x()); // a private home; the program is started here
    auto env = weston().client_env();
    env["HOME"] = home.home().string();
    env["XDG_CONFIG_HOME"] = (home.home() / ".config").string();
    // exec keeps the pid: the process is the program's.
    const std::filesystem::path errors = home.home() / "stderr.log";
    e2e::ChildProcess program
        = x().spawn({ "/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", SKL_BINARY, errors.string() }, env);
    weston().park_pointer();

    Image last;
    auto shows = [&](const std::function<bool(cairo_surface_t*)>& what, std::chrono::milliseconds timeout) {
        return e2e::wait_until([&] {
            last = weston().screenshot();
            return what(last.get()) || !program.running();
        }, timeout) && program.running();
    };
    auto failed = [&](const std::string& label) {
        return ::testing::AssertionFailure() << label << " never showed; last: " << home.save(last.get(), label);
    };
    auto wait_for = [&](const std::function<bool(cairo_surface_t*)>& what, const std::string& label) {
        return shows(what, e2e::kDeadline) ? ::testing::AssertionSuccess() : failed(label);
    };
    // A press that comes while weston is still activating a window it has
    // just mapped is now and then lost on its way (the program sees the
    // pointer enter, and no button): a screen that does not follow is
    // pressed for again.
    auto press_for = [&](e2e::Point at, const std::function<bool(cairo_surface_t*)>& what, const std::string& label) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            weston().click(at.x, at.y);
            if (shows(what, 3s))
                return ::testing::AssertionSuccess();
        }
        return failed(label);
    };

    ASSERT_TRUE(wait_for(e2e::shows_menu, "menu"));
    EXPECT_TRUE(loaded(program.pid(), "libdecor-cairo")) << "no title bar or close control without the plugin";

    ASSERT_TRUE(press_for(kPlay2d, e2e::shows_get_ready, "get-ready-2d"));
    ASSERT_TRUE(press_for(kOverlay, e2e::shows_play, "play"));
    // With no frame reported W is 400 and H 606: every bottom pipe's upper
    // end is one of four rows, and the opening 188 or 238.
    const std::optional<e2e::Gap> gap = fly_until_a_pair_shows(weston());
    ASSERT_TRUE(gap) << "no pipe pair came into view";
    const std::array<int, 4> ends { 272, 297, 372, 397 };
    EXPECT_TRUE(std::any_of(ends.begin(), ends.end(), [&](int end) { return std::abs(gap->bottom_end - end) <= 1; }))
        << "bottom pipe's upper end at " << gap->bottom_end;
    const int opening = gap->bottom_end - gap->top_end;
    EXPECT_TRUE(std::abs(opening - 188) <= 2 || std::abs(opening - 238) <= 2) << "opening " << opening;

    // Left to fall, it ends on the ground.
    ASSERT_TRUE(wait_for(e2e::shows_game_over, "game-over"));
    ASSERT_TRUE(press_for(kOkay, e2e::shows_menu, "menu-again"));
    ASSERT_TRUE(press_for(kPlay3d, e2e::shows_get_ready, "get-ready-3d"));

    // Ended from a game screen, as a logout ends it: every window goes,
    // the hidden menu's too, and the program exits cleanly.
    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
    // Nothing underneath complained: xkbcommon, say, of a compose table
    // it could not read.
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said, "");
}

}
