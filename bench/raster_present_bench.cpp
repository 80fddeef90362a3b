// What presenting one frame of the 2D screens costs on a real window, by
// path and density: X11's window surface at 100, 150 and 200 %, Wayland's
// texture and framebuffer blit on weston at output scale 1 and 2. A tick's
// damage (the monkey's old and new places, the score, the grass strip) or
// the whole frame, the pixels already painted. CPU time of the whole
// process, so Mesa's threads count.
#include "support/weston.h"
#include "support/xvfb.h"
#include "ui/platform/platform.h"
#include "ui/sdl/sdl_platform.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 384;
constexpr int kHeight = 567;

// The monkey's old and new places, the score and the grass strip, logical px.
const ui::RectF kTickDamage[] = { { 90, 240, 70, 90 }, { 0, 96, 384, 34 }, { 0, 446, 384, 28 } };

struct Stage {
    // `wayland_scale` 0: X11 at `gdk_scale`.
    Stage(const char* gdk_scale, int wayland_scale)
        : x(std::vector<std::string> { "-screen", "0", "1600x1300x24" })
    {
        x.export_display();
        if (wayland_scale > 0) {
            weston = std::make_unique<e2e::Weston>(x, kWidth, kHeight, wayland_scale);
            for (const auto& [name, value] : weston->client_env())
                env.set(name, value.c_str());
        } else {
            env.set("SDL_VIDEODRIVER", "x11");
            env.set("GDK_SCALE", gdk_scale);
        }
        std::string error;
        platform = ui::sdl::create_platform(&error);
        if (!platform)
            throw std::runtime_error(error);
        window = platform->create_window({ ui::WindowKind::Raster, "raster_present_bench", kWidth, kHeight, false });
        window->show();
        // Wayland tells the window its output's scale once it is on it.
        for (int i = 0; i < 200 && window->pixel_ratio() != (wayland_scale > 0 ? float(wayland_scale) : std::strtof(gdk_scale, nullptr)); ++i)
            pump_for_a_moment();
        ratio = window->pixel_ratio();
        frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ui::device_length(kWidth, ratio), ui::device_length(kHeight, ratio));
        paint();
        window->present(frame, {});
        pump();
        for (const ui::RectF& r : kTickDamage) {
            const ui::PixelRect p = ui::device_pixels(r, ratio, cairo_image_surface_get_width(frame), cairo_image_surface_get_height(frame));
            damage.push_back({ float(p.x), float(p.y), float(p.width), float(p.height) });
        }
    }
    ~Stage()
    {
        cairo_surface_destroy(frame);
        window.reset();
        platform.reset();
    }
    void pump()
    {
        ui::PlatformEvent e;
        while (platform->poll_event(e)) {
        }
    }
    void pump_for_a_moment()
    {
        ui::PlatformEvent e;
        platform->wait_event(e, platform->now_us() + 10'000);
        pump();
    }
    void paint()
    {
        cairo_t* cr = cairo_create(frame);
        cairo_set_source_rgb(cr, 0.35, 0.65, 1.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(frame);
    }

    e2e::Xvfb x;
    e2e::ScopedEnv env;
    std::unique_ptr<e2e::Weston> weston;
    std::unique_ptr<ui::Platform> platform;
    std::unique_ptr<ui::PlatformWindow> window;
    float ratio = 1;
    cairo_surface_t* frame = nullptr;
    std::vector<ui::RectF> damage; // device px
};

// One stage at a time: a benchmark of another path or density replaces it.
Stage* stage(benchmark::State& state, const char* gdk_scale, int wayland_scale)
{
    static std::unique_ptr<Stage> s;
    static std::string key;
    const std::string wanted = std::string(gdk_scale) + "/" + std::to_string(wayland_scale);
    if (key != wanted) {
        s.reset();
        key = wanted;
        try {
            s = std::make_unique<Stage>(gdk_scale, wayland_scale);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            key.clear();
            return nullptr;
        }
    }
    return s.get();
}

void present(benchmark::State& state, const char* gdk_scale, int wayland_scale, bool whole)
{
    Stage* s = stage(state, gdk_scale, wayland_scale);
    if (!s)
        return;
    // The same pixels each time: what presenting costs does not depend on them.
    for (auto _ : state) {
        s->window->present(s->frame, whole ? std::span<const ui::RectF> {} : s->damage);
        s->pump();
    }
    state.counters["ratio"] = s->ratio;
}

void BM_X11_100_Tick(benchmark::State& st) { present(st, "1", 0, false); }
void BM_X11_150_Tick(benchmark::State& st) { present(st, "1.5", 0, false); }
void BM_X11_200_Tick(benchmark::State& st) { present(st, "2", 0, false); }
void BM_X11_200_Whole(benchmark::State& st) { present(st, "2", 0, true); }
void BM_Wayland_1_Tick(benchmark::State& st) { present(st, "1", 1, false); }
void BM_Wayland_2_Tick(benchmark::State& st) { present(st, "1", 2, false); }
void BM_Wayland_2_Whole(benchmark::State& st) { present(st, "1", 2, true); }

#define SKL_RASTER_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->MinTime(0.5)
SKL_RASTER_BENCH(BM_X11_100_Tick);
SKL_RASTER_BENCH(BM_X11_150_Tick);
SKL_RASTER_BENCH(BM_X11_200_Tick);
SKL_RASTER_BENCH(BM_X11_200_Whole);
SKL_RASTER_BENCH(BM_Wayland_1_Tick);
SKL_RASTER_BENCH(BM_Wayland_2_Tick);
SKL_RASTER_BENCH(BM_Wayland_2_Whole);

}
