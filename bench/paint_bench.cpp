// Painting one game frame: the background picture, five pipes (ten gradient
// rounded rectangles), the glowing title and the stretched monkey, into a
// 384 x 567 ARGB32 image. Counters report how often text was laid out and a
// glow blurred per frame; both must stay 0 for unchanged frames.
#include "ui/app/form.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>

namespace ui::detail {
int text_layout_builds();
int glow_blurs();
}

namespace {

using namespace ui;

// An opaque picture with a vertical gradient and transparent top and bottom rows.
Bitmap test_picture(int w, int h, int clear_rows)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w * 0.3, h);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.36, 0.64, 1);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.67, 0.9, 0.98);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, clear_rows, w, h - 2 * clear_rows);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    return Bitmap::adopt(s);
}

Brush pipe_gradient()
{
    Brush b;
    b.kind = Brush::Kind::Linear;
    b.start = { 0, 0.5f };
    b.stop = { 1, 0.5f };
    b.stops = { { 0xFF1AE700, 0 }, { 0xFF13A700, 1 } };
    return b;
}

ui::Rectangle* pipe_part(Control* parent, const RectF& box)
{
    auto* r = new ui::Rectangle(parent);
    r->set_parent(parent);
    r->set_bounds(box);
    r->set_fill(pipe_gradient());
    r->set_stroke({ true, 0xFF2B2B2B, 4 });
    r->set_radii(3, 3);
    r->set_hit_test(false);
    return r;
}

class Scene {
public:
    Scene()
    {
        form.set_size({ 384, 567 });
        form.set_fill(0xFF5AA6FF);

        auto* bg = add<Image>({ 0, 0, 384, 567 });
        bg->set_wrap_mode(WrapMode::Center);
        bg->set_bitmap(test_picture(949, 716, 14));

        auto* bird = add<Image>({ 96, 248, 50, 50 });
        bird->set_wrap_mode(WrapMode::Stretch);
        bird->set_bitmap(test_picture(133, 110, 0));
        bird->set_rotation_angle(12);

        // Five pipes; the standing ones are turned half round, cap on top.
        for (int i = 0; i < 5; ++i) {
            const bool standing = i % 2 == 0;
            auto* pipe = add<Layout>({ -40.0f + 95 * i, standing ? 330.0f : -150.0f, 89, 409 });
            pipe->set_rotation_angle(standing ? 180 : 0);
            ui::Rectangle* body = pipe_part(pipe, { 8, 0, 73, 401 });
            pipe_part(body, { -8, 368, 89, 41 });
        }

        title = add<Label>({ 0, 75, 384, 78 });
        title->set_text("GET READY!");
        title->set_text_settings({ "DejaVu Sans", 48, true, claFirebrick });
        title->set_styled_settings(ssFamily);
        title->set_text_align(TextAlign::Center);
        auto* glow = new GlowEffect(title);
        glow->set_parent(title);
        glow->set_color(claGold);
        glow->set_softness(0.4f);
    }

    template<class T>
    T* add(const RectF& box)
    {
        auto* c = new T(&form);
        c->set_parent(&form);
        c->set_bounds(box);
        c->set_hit_test(false);
        return c;
    }

    Form form;
    Label* title = nullptr;
};

// One frame as the form paints it: cleared, scaled for the pixel ratio, rendered.
void paint_frame(const Form& form, cairo_surface_t* target, double ratio)
{
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, ratio, ratio);
    form.render(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

void BM_GameFrame(benchmark::State& state)
{
    const double ratio = static_cast<double>(state.range(0));
    Scene scene;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(384 * ratio), int(std::ceil(567 * ratio)));
    paint_frame(scene.form, target, ratio); // first frame lays out and blurs
    const int layouts = detail::text_layout_builds();
    const int blurs = detail::glow_blurs();
    for (auto _ : state)
        paint_frame(scene.form, target, ratio);
    const double frames = static_cast<double>(state.iterations());
    state.counters["layouts_per_frame"] = (detail::text_layout_builds() - layouts) / frames;
    state.counters["blurs_per_frame"] = (detail::glow_blurs() - blurs) / frames;
    if (detail::text_layout_builds() != layouts || detail::glow_blurs() != blurs)
        state.SkipWithError("unchanged text was laid out or blurred again");
    cairo_surface_destroy(target);
}
BENCHMARK(BM_GameFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same frame with the title's text changing every frame (the score label
// does this once per point): the cost of a layout and a blur.
void BM_GameFrameNewText(benchmark::State& state)
{
    Scene scene;
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 384, 567);
    int n = 0;
    for (auto _ : state) {
        scene.title->set_text(std::to_string(n++));
        paint_frame(scene.form, target, 1);
    }
    cairo_surface_destroy(target);
}
BENCHMARK(BM_GameFrameNewText)->Unit(benchmark::kMicrosecond);

}
