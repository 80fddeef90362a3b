// The real 3D game screen on the SDL backend under a private X server: GL
// comes only with its first showing, and what its GL view presents is, pixel
// for pixel, the frame the headless platform makes of the same game, at 100 %
// and on a desktop scaled to 200 %.
#include "support/harness.h"
#include "support/xvfb.h"

#include "app/uMenu.h"
#include "game/random.h"
#include "game/uGame.h"
#include "game/uGame3D.h"
#include "ui/app/application.h"
#include "ui/sdl/gl_view.h"
#include "ui/sdl/sdl_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

// Every pipe pair at the same two draws.
class ScriptedRandom final : public game::RandomSource {
public:
    double Random() override { return (m_next++ % 2) ? 0.7 : 0.2; }

private:
    int m_next = 0;
};

void register_screens(ui::Application& app)
{
    app.register_form(MenuForm);
    app.register_form(GameForm);
    app.register_form(GameForm3D);
}

bool gl_driver_loaded()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("_dri.so") != std::string::npos)
            return true;
    return false;
}

e2e::Image copy_of(cairo_surface_t* frame)
{
    e2e::Image copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(frame),
        cairo_image_surface_get_height(frame)));
    cairo_t* cr = cairo_create(copy.get());
    cairo_set_source_surface(cr, frame, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
}

// The same steps on either platform: a tick in the get-ready state, a click
// on the overlay, play until the first pair stands partly right of the
// client and its top pipe partly above it, a crash into the ground, and a
// client so high that the style background shows above the picture (one
// that still fits on the server's screen where the window stands).
struct Script {
    int resize_width = 800;
    int resize_height = 690;
    std::function<void()> click_overlay;
    std::function<void(int w, int h)> resize;
    std::function<void(const std::string& state)> look;
};

void run(TGameForm3D& s, const Script& script)
{
    s.GameLoopTimer(nullptr);
    script.look("get-ready");
    script.click_overlay();
    for (int k = 0; k < 25; ++k) {
        s.BirdSprite->set_y(200);
        s.BirdSprite->set_rotation_angle(0);
        s.GameLoopTimer(nullptr);
    }
    script.look("pipes at the edges");
    s.BirdSprite->set_y(430);
    s.GameLoopTimer(nullptr);
    script.look("game over");
    script.resize(script.resize_width, script.resize_height);
    script.look("resized");
}

// The script on the real screen: real clicks and resizes through the X
// server, and each look compares what the view presents with the headless
// frame, read back from GL and on the screen.
Script on_screen(e2e::Xvfb& x, e2e::XWindow xw, ui::sdl::GlView& view,
    const std::map<std::string, e2e::Image>& expected, const std::function<void()>& turn, float ratio)
{
    return {
        0, 0,
        [&x, xw, turn, ratio] {
            const e2e::ScreenRect r = x.client_rect(xw);
            x.click(r.x + int(192 * ratio), r.y + int(60 * ratio));
            EXPECT_TRUE(e2e::wait_until([] { return GameForm3D->View().GameLoopActive; }, e2e::kDeadline, turn))
                << "the click on the overlay did not start play";
        },
        [&x, xw, turn, ratio](int w, int h) {
            x.resize(xw, int(w * ratio), int(h * ratio));
            EXPECT_TRUE(e2e::wait_until([&] { return GameForm3D->width() == w && GameForm3D->height() == h; },
                e2e::kDeadline, turn)) << "the resize did not arrive";
        },
        [&x, xw, &view, &expected, turn](const std::string& state) {
            SCOPED_TRACE(state);
            // The loop paints the changes into the view.
            ASSERT_TRUE(e2e::wait_until([] { return !GameForm3D->dirty(); }, e2e::kDeadline, turn));
            e2e::Image back(view.read_back());
            ASSERT_NE(back, nullptr);
            const e2e::Image& frame = expected.at(state);
            EXPECT_EQ(e2e::image_difference(back.get(), frame.get()), std::nullopt) << "read back";
            std::optional<std::string> shown;
            EXPECT_TRUE(e2e::wait_until([&] {
                shown = e2e::image_difference(x.screenshot(xw).get(), frame.get());
                return !shown;
            }, e2e::kDeadline, turn)) << "on screen: " << shown.value_or("");
        },
    };
}

class Game3dGl : public e2e::XvfbSuite {
protected:
    // Room for the view at 200 %, resized where SDL centres it.
    static void SetUpTestSuite() { start_server({ "-screen", "0", "1920x1440x24" }); }
    void SetUp() override
    {
        ASSERT_TRUE(server_started()) << server_error();
        m_folder = std::filesystem::temp_directory_path() / ("skl-game3d-gl-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_previous = game::SetRandomSource(nullptr);
    }
    void TearDown() override
    {
        x().set_resources("");
        game::SetRandomSource(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    // Keeps the score file out of the user's documents.
    void use_own_score_files()
    {
        GameForm->SetScoreFile((m_folder / "Scores.dat").string());
        GameForm3D->SetScoreFile(GameForm->View().IniFileName);
    }

    // The frames of the script on the headless platform.
    std::map<std::string, e2e::Image> headless_frames(float ratio, int resize_width, int resize_height)
    {
        std::map<std::string, e2e::Image> frames;
        ScriptedRandom draws;
        game::SetRandomSource(&draws);
        {
            skl::test::Harness h { register_screens, /*painting=*/false, ratio };
            EXPECT_TRUE(h.error().empty()) << h.error();
            use_own_score_files();
            GameForm3D->ResetGame();
            GameForm3D->show();
            run(*GameForm3D, {
                resize_width, resize_height,
                [&] { h.click(*GameForm3D, { 192, 60 }); },
                [&](int w, int hh) { h.resize(*GameForm3D, float(w), float(hh)); },
                [&](const std::string& state) { frames[state] = copy_of(h.frame(*GameForm3D)); },
            });
        }
        game::SetRandomSource(nullptr);
        return frames;
    }

    // The script on the real screen, its looks against the headless frames
    // at `ratio`; the X server's resources set that scale.
    void presents_the_headless_frames(float ratio, int resize_width, int resize_height);


private:
    std::filesystem::path m_folder;
    game::RandomSource* m_previous = nullptr;
};

void Game3dGl::presents_the_headless_frames(float ratio, int resize_width, int resize_height)
{
    const std::map<std::string, e2e::Image> expected = headless_frames(ratio, resize_width, resize_height);
    ASSERT_EQ(expected.size(), 4u);
    // An earlier test of this process may have loaded the driver already.
    const bool driver_before = gl_driver_loaded();

    std::string error;
    std::unique_ptr<ui::Platform> platform = ui::sdl::create_platform(&error);
    ASSERT_NE(platform, nullptr) << error;
    {
        ui::Application app(*platform);
        register_screens(app);
        app.initialize();
        const std::function<void()> turn = [&] { app.step(ui::Application::Wait::NoWait); };
        ASSERT_NE(x().wait_for_window("Skitterlark", e2e::kDeadline, turn), 0u) << "the menu did not show";
        use_own_score_files();

        // Every screen exists and the menu shows, but nothing of GL is loaded.
        auto* view = dynamic_cast<ui::sdl::GlView*>(GameForm3D->window());
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->has_gl());
        if (!driver_before) {
            EXPECT_FALSE(gl_driver_loaded()) << "GL was loaded before the 3D screen was shown";
        }
        const std::vector<e2e::XWindow> before = x().find_windows("Skitterlark");

        // The menu's way in without its modal loop; the ticks are the test's.
        ScriptedRandom draws;
        game::SetRandomSource(&draws);
        GameForm3D->ResetGame();
        GameForm3D->GameLoop->set_enabled(false);
        MenuForm->hide();
        GameForm3D->show();
        e2e::XWindow xw = 0;
        ASSERT_TRUE(e2e::wait_until([&] {
            for (e2e::XWindow w : x().find_windows("Skitterlark"))
                if (std::find(before.begin(), before.end(), w) == before.end() && x().viewable(w))
                    xw = w;
            return xw != 0;
        }, e2e::kDeadline, turn)) << "the 3D screen's window did not show";
        ASSERT_TRUE(view->has_gl()) << view->gl_error();
        EXPECT_TRUE(gl_driver_loaded());

        Script script = on_screen(x(), xw, *view, expected, turn, ratio);
        script.resize_width = resize_width;
        script.resize_height = resize_height;
        run(*GameForm3D, script);
        EXPECT_TRUE(GameForm3D->View().IsGameOver);
        game::SetRandomSource(nullptr);
        app.terminate();
        app.finish();
    }
    platform.reset();
}

TEST_F(Game3dGl, TheGlViewPresentsTheHeadlessFrameOfTheSameGame)
{
    presents_the_headless_frames(1, 800, 690);
}

TEST_F(Game3dGl, OnADesktopAt200PercentTheGlViewPresentsTheHeadlessFrameAtThatDensity)
{
    x().set_resources("Xft.dpi:\t192\n");
    presents_the_headless_frames(2, 560, 600);
}

}
