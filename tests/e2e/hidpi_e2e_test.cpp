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
            const int w = cairo_image_surface_get_width(dense.get()), h = cairo_image_surface_get_height(dense.get());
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

// ---- frames in motion ---------------------------------------------------------

uint32_t rgb_at(cairo_surface_t* image, int x, int y) { return e2e::pixel_at(image, x, y) & 0xFFFFFF; }
int red_of(uint32_t c) { return int(c >> 16 & 0xFF); }
int green_of(uint32_t c) { return int(c >> 8 & 0xFF); }
int blue_of(uint32_t c) { return int(c & 0xFF); }
// The pipes' outline, #2B2B2B, and their green gradient inside it.
bool outline(uint32_t c) { return std::abs(red_of(c) - 0x2B) <= 4 && std::abs(green_of(c) - 0x2B) <= 4 && std::abs(blue_of(c) - 0x2B) <= 4; }
bool pipe_green(uint32_t c) { return red_of(c) < 40 && green_of(c) > 140 && blue_of(c) < 15; }
bool monkey_red(uint32_t c) { return red_of(c) > 180 && green_of(c) < 90 && blue_of(c) < 80; }

// What is wrong with the top pipes crossing the top of a device-pixel frame,
// if anything: each pipe in full view has a straight left edge and a whole
// outline on both sides (4 logical px of #2B2B2B) down its first 30 rows.
// Counts the pipes it looked at.
std::optional<std::string> pipes_fault(cairo_surface_t* d, double ratio, int* checked)
{
    const int w = cairo_image_surface_get_width(d);
    const int rim = int(std::floor(4 * ratio)) - 1; // an edge pixel may be blended
    const int body = int(std::lround(73 * ratio));
    const int probe = int(10 * ratio);
    for (int x = 1; x + body + 2 < w; ++x) {
        const uint32_t c = rgb_at(d, x, probe);
        if (!(outline(c) || pipe_green(c)) || outline(rgb_at(d, x - 1, probe)) || pipe_green(rgb_at(d, x - 1, probe)))
            continue;
        if (x < 3)
            continue;
        ++*checked;
        for (int y = 0; y < int(30 * ratio); ++y) {
            auto run_at = [&](int from, int step) {
                int n = 0;
                for (int i = from; i >= 0 && i < w && outline(rgb_at(d, i, y)); i += step)
                    ++n;
                return n;
            };
            const uint32_t left = rgb_at(d, x, y);
            if (!outline(left) && !pipe_green(left))
                return "a pipe's left edge at x " + std::to_string(x) + " is not straight at row " + std::to_string(y);
            if (run_at(x, 1) + (outline(rgb_at(d, x + 1, y)) && !outline(left) ? 1 : 0) < rim && run_at(x + 1, 1) < rim)
                return "a pipe at x " + std::to_string(x) + " has no left outline at row " + std::to_string(y);
            // The right outline ends within a pixel of the body's width.
            const int right = x + body - 1;
            if (std::max({ run_at(right, -1), run_at(right - 1, -1), run_at(right + 1, -1) }) < rim)
                return "a pipe at x " + std::to_string(x) + " has no right outline at row " + std::to_string(y);
        }
        x += body;
    }
    return std::nullopt;
}

// The monkey's red rows in a logical frame: it is whole when they span no
// more than its turned 50-px box, with no fragment left elsewhere.
std::optional<std::pair<int, int>> monkey_rows(cairo_surface_t* logical)
{
    int first = -1, last = -1;
    for (int y = 0; y < e2e::kStripFirst; ++y)
        for (int x = 0; x < e2e::kClientWidth; ++x)
            if (monkey_red(rgb_at(logical, x, y))) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
    if (first < 0)
        return std::nullopt;
    return std::pair { first, last };
}

// The grass strip's dark bands along its middle row begin every 58.36
// logical px; a patch of the other phase puts one 29 px off.
std::optional<std::string> strip_fault(cairo_surface_t* d, double ratio)
{
    const int y = int((448 + 13 + 0.5) * ratio);
    const int w = cairo_image_surface_get_width(d);
    std::vector<int> starts;
    for (int x = 1; x < w; ++x)
        if (green_of(rgb_at(d, x, y)) < 0x92 && green_of(rgb_at(d, x - 1, y)) >= 0x92)
            starts.push_back(x);
    if (starts.size() < 5)
        return "only " + std::to_string(starts.size()) + " bands on the strip";
    for (size_t i = 1; i < starts.size(); ++i) {
        const double step = (starts[i] - starts[i - 1]) / ratio;
        if (std::abs(step - 58.36) > 2.5)
            return "bands at device x " + std::to_string(starts[i - 1]) + " and " + std::to_string(starts[i]) + " lie "
                + std::to_string(step) + " logical px apart";
    }
    return std::nullopt;
}

// The 2D game played on a scaled desktop, frames read as they come: every
// frame is what a full repaint would show, so the monkey moves whole, the
// top pipes keep straight edges and their outline, the grass strip keeps
// one phase, and after the game the panel's buttons show hover and focus.
TEST_F(HiDpiE2e, FramesInPlayKeepTheMonkeyWholeThePipesRimmedAndTheStripInPhase)
{
    struct Case {
        const char* name;
        const char* resources;
        double ratio;
    };
    const Case cases[] = { { "150 %", "Xft.dpi:\t144\n", 1.5 }, { "200 %", "Xft.dpi:\t192\n", 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x().set_resources(c.resources);
        renew();
        ASSERT_TRUE(start(c.ratio));
        XWindow game = 0;
        ASSERT_TRUE(open(kPlay2d, &game));
        ASSERT_TRUE(begin_play(game));
        app().park_pointer();

        int frames = 0, pipes_checked = 0;
        double highest = 1e9, lowest = -1e9;
        auto last_press = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::optional<std::string> fault;
        Image shown;
        while (!fault && std::chrono::steady_clock::now() < deadline && (frames < 60 || pipes_checked < 10)) {
            shown = app().device_shot(game);
            const skl::test::OwnedImage logical
                = skl::test::scaled(shown.get(), 1 / c.ratio, e2e::kClientWidth, e2e::kClientHeight);
            if (e2e::shows_game_over(logical.get()))
                break;
            ++frames;
            const auto rows = monkey_rows(logical.get());
            if (!rows) {
                fault = "no monkey in sight";
                break;
            }
            if (rows->second - rows->first > 80)
                fault = "red from row " + std::to_string(rows->first) + " to " + std::to_string(rows->second);
            const double centre = (rows->first + rows->second) / 2.0;
            highest = std::min(highest, centre);
            lowest = std::max(lowest, centre);
            if (!fault)
                fault = pipes_fault(shown.get(), c.ratio, &pipes_checked);
            if (!fault && rows->second < 440)
                fault = strip_fault(shown.get(), c.ratio);
            if (centre > 250 && std::chrono::steady_clock::now() - last_press > std::chrono::milliseconds(300)) {
                app().click(game, kFreeSpot);
                app().park_pointer();
                last_press = std::chrono::steady_clock::now();
            }
        }
        EXPECT_FALSE(fault) << *fault << " in frame " << frames << "; " << app().save(shown.get(), "motion-fault");
        EXPECT_GE(frames, 20);
        EXPECT_GE(pipes_checked, 3) << "few pipes came into view";
        EXPECT_GE(lowest - highest, 30) << "the monkey did not move";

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
                        changed += rgb_at(now.get(), x, y) != rgb_at(panel.get(), x, y);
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

}
