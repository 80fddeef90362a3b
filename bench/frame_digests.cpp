// skl_frame_digests: what the screen shows, frame by frame, as one digest a
// frame, and how many device pixels each frame repainted. A change to how
// frames are painted must leave every digest as it was:
//   build-bench/bench/skl_frame_digests 150 > before.txt   (then, after it)
//   diff before.txt after.txt
// The menu floats for 90 frames, then the 2D screen plays 240 frames with
// scripted presses and a scripted pipe placement, at the density given.
#include "app/uMenu.h"
#include "game/random.h"
#include "game/uGame.h"
#include "ui/app/application.h"
#include "ui/platform/headless.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The same draws in every run, so that both runs place the same pipes.
class Script final : public game::RandomSource {
public:
    double Random() override
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return double(m_state >> 11) / double(1ull << 53);
    }

private:
    uint64_t m_state = 12345;
};

uint64_t digest(cairo_surface_t* s)
{
    if (!s)
        return 0;
    cairo_surface_flush(s);
    const unsigned char* p = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    uint64_t d = 1469598103934665603ull;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            d = (d ^ p[size_t(y) * size_t(stride) + size_t(x)]) * 1099511628211ull;
    return d;
}

double damaged_pixels(const ui::HeadlessWindow& w, double ratio)
{
    if (w.last_damage.empty())
        return double(w.client_width) * w.client_height * ratio * ratio;
    double sum = 0;
    for (const ui::RectF& r : w.last_damage)
        sum += double(r.width) * r.height;
    return sum;
}

// The one window shown.
ui::HeadlessWindow* shown_window(ui::HeadlessPlatform& platform)
{
    for (ui::HeadlessWindow* w : platform.windows)
        if (w->shown)
            return w;
    return nullptr;
}

void run(float ratio)
{
    Script script;
    game::RandomSource* before = game::SetRandomSource(&script);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("skl-digests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        ui::HeadlessPlatform platform;
        platform.window_ratio = ratio;
        ui::Application app { platform };
        app.register_form(MenuForm);
        app.register_form(GameForm);
        app.initialize();
        GameForm->SetScoreFile((folder / "Scores.dat").string());
        app.step(ui::Application::Wait::NoWait);
        const int pct = int(std::lround(ratio * 100));
        double menu_pixels = 0, play_pixels = 0;
        for (int i = 0; i < 90; ++i) {
            platform.advance_clock_to(platform.now_us() + 33'000);
            app.step(ui::Application::Wait::NoWait);
            ui::HeadlessWindow* w = shown_window(platform);
            menu_pixels += w ? damaged_pixels(*w, ratio) : 0;
            std::printf("%d menu %3d %016llx\n", pct, i, static_cast<unsigned long long>(w ? digest(w->last_frame()) : 0));
        }
        MenuForm->hide();
        GameForm->show();
        GameForm->ResetGame();
        GameForm->GetReadyLayoutClick(nullptr);
        for (int i = 0; i < 240; ++i) {
            // A press every 9 frames keeps the monkey up for a while, then
            // the game ends and starts again.
            if (i % 9 == 0)
                GameForm->FormMouseDown(nullptr, ui::MouseButton::Left, {});
            if (GameForm->View().IsGameOver) {
                GameForm->ResetGame();
                GameForm->GetReadyLayoutClick(nullptr);
            }
            platform.advance_clock_to(platform.now_us() + 33'000);
            app.step(ui::Application::Wait::NoWait);
            ui::HeadlessWindow* w = shown_window(platform);
            play_pixels += w ? damaged_pixels(*w, ratio) : 0;
            std::printf("%d play %3d %016llx\n", pct, i, static_cast<unsigned long long>(w ? digest(w->last_frame()) : 0));
        }
        std::fprintf(stderr, "%d %%: device pixels repainted a frame: menu %.0f, play %.0f\n", pct, menu_pixels / 90,
            play_pixels / 240);
        GameForm->hide();
        app.finish();
    }
    game::SetRandomSource(before);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}

// One density a run, since the screens are made once a process:
// skl_frame_digests [100|150|200]
int main(int argc, char** argv)
{
    const int pct = argc > 1 ? std::atoi(argv[1]) : 100;
    run(float(pct) / 100.0f);
    return 0;
}
