// What one present of the 3D screen's layer costs on the real GL view, under
// a private X server with Mesa's llvmpipe, taken apart by what each path
// adds: the white clear and the swap alone (a hidden layer), then the blit
// of an opaque layer, then its uploads (a tick's few damaged rectangles, or
// the whole picture), and the blended quad that a translucent layer takes.
// CPU time of the whole process, so llvmpipe's threads count too.
#include "support/xvfb.h"
#include "ui/platform/platform.h"
#include "ui/sdl/gl_view.h"
#include "ui/sdl/sdl_platform.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 384;
constexpr int kHeight = 567;

struct Stage {
    Stage() : x(std::vector<std::string> { "-s", "0" })
    {
        x.export_display();
        std::string error;
        platform = ui::sdl::create_platform(&error);
        if (!platform)
            throw std::runtime_error(error);
        window = platform->create_window({ ui::WindowKind::View3D, "gl_present_bench", kWidth, kHeight, false });
        window->show();
        view = dynamic_cast<ui::sdl::GlView*>(window.get());
        layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cairo_t* cr = cairo_create(layer);
        cairo_set_source_rgb(cr, 0.35, 0.65, 1.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        ui::LayerFrame f;
        f.box = { 0, 0, kWidth, kHeight };
        f.opaque = true;
        window->present_layer(layer, f);
        pump();
    }
    ~Stage() { cairo_surface_destroy(layer); }
    void pump()
    {
        ui::PlatformEvent e;
        while (platform->poll_event(e)) {
        }
    }
    // Something new in each damaged rectangle, as a tick would bring.
    void touch(std::span<const ui::RectF> areas, int frame)
    {
        cairo_t* cr = cairo_create(layer);
        cairo_set_source_rgb(cr, (frame % 7) / 7.0, 0.5, 0.2);
        for (const ui::RectF& r : areas)
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(layer);
    }
    e2e::Xvfb x;
    std::unique_ptr<ui::Platform> platform;
    std::unique_ptr<ui::PlatformWindow> window;
    ui::sdl::GlView* view = nullptr;
    cairo_surface_t* layer = nullptr;
};

Stage* stage(benchmark::State& state)
{
    static std::unique_ptr<Stage> s;
    static std::string error;
    if (!s && error.empty()) {
        try {
            s = std::make_unique<Stage>();
            if (!s->view || !s->view->has_gl())
                error = "no GL view: " + (s->view ? s->view->gl_error() : std::string("not a GL window"));
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return s.get();
}

// The monkey's old and new places, the score and the grass strip.
const ui::RectF kTickDamage[] = { { 90, 240, 70, 90 }, { 0, 96, 384, 34 }, { 0, 446, 384, 28 } };
const ui::RectF kWhole[] = { { 0, 0, kWidth, kHeight } };
const ui::RectF kOnePixel[] = { { 0, 0, 1, 1 } };

void present(benchmark::State& state, float opacity, bool opaque, std::span<const ui::RectF> changed, bool name_damage)
{
    Stage* s = stage(state);
    if (!s)
        return;
    ui::LayerFrame f;
    f.box = { 0, 0, kWidth, kHeight };
    f.opacity = opacity;
    f.opaque = opaque;
    if (name_damage)
        f.damage = changed;
    int frame = 0;
    for (auto _ : state) {
        s->touch(changed, ++frame);
        s->window->present_layer(s->layer, f);
    }
    s->pump();
    state.counters["blits"] = s->view->blits();
}

void BM_Present3D_HiddenLayer_ClearAndSwap(benchmark::State& state) { present(state, 0, true, kOnePixel, true); }
void BM_Present3D_Blit_NoUpload(benchmark::State& state) { present(state, 1, true, kOnePixel, true); }
void BM_Present3D_Blit_TickDamageUploaded(benchmark::State& state) { present(state, 1, true, kTickDamage, true); }
void BM_Present3D_Blit_WholeUploaded(benchmark::State& state) { present(state, 1, true, kWhole, false); }
void BM_Present3D_BlendedQuad_WholeUploaded(benchmark::State& state) { present(state, 0.999f, true, kWhole, false); }

#define SKL_PRESENT_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->MinTime(0.5)
SKL_PRESENT_BENCH(BM_Present3D_HiddenLayer_ClearAndSwap);
SKL_PRESENT_BENCH(BM_Present3D_Blit_NoUpload);
SKL_PRESENT_BENCH(BM_Present3D_Blit_TickDamageUploaded);
SKL_PRESENT_BENCH(BM_Present3D_Blit_WholeUploaded);
SKL_PRESENT_BENCH(BM_Present3D_BlendedQuad_WholeUploaded);

}
