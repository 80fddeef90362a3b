// Repainting only what changed must give the same pixels as painting the
// whole frame again, whatever the change.
#include "support/harness.h"

#include "ui/controls.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using skl::test::Harness;

ui::Bitmap solid(int w, int h, double r, double g, double b)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    return ui::Bitmap::adopt(s);
}

struct Scene : ui::Form {
    ui::Image* back = nullptr;
    ui::Image* strip = nullptr;
    ui::Label* score = nullptr;
    ui::Layout* pipe = nullptr;
    ui::Button* button = nullptr;
    void build() override
    {
        set_size({ 200, 300 });
        set_fill(0xFF5AA6FF);
        back = new ui::Image(this);
        back->set_bitmap(solid(150, 150, 0.2, 0.6, 0.9));
        back->set_wrap_mode(ui::WrapMode::Center);
        back->set_bounds({ 20, 20, 100, 100 });
        back->set_parent(this);
        pipe = new ui::Layout(this);
        pipe->set_bounds({ 150, -50, 40, 200 });
        pipe->set_parent(this);
        auto* body = new ui::Rectangle(this);
        body->set_bounds({ 5, 0, 30, 200 });
        body->set_parent(pipe);
        score = new ui::Label(this);
        score->set_text("0");
        score->set_bounds({ 0, 100, 200, 23 });
        score->set_text_align(ui::TextAlign::Center);
        score->set_parent(this);
        auto* glow = new ui::GlowEffect(this);
        glow->set_color(ui::claBlack);
        glow->set_parent(score);
        strip = new ui::Image(this);
        strip->set_bitmap(solid(300, 26, 0.5, 0.7, 0.2));
        strip->set_wrap_mode(ui::WrapMode::Center);
        strip->set_bounds({ 0, 250, 200, 24 });
        strip->set_parent(this);
        button = new ui::Button(this);
        button->set_text("Okay");
        button->set_bounds({ 40, 200, 100, 40 });
        button->set_parent(this);
    }
};

Scene* g_scene = nullptr;

// Every pixel of the incrementally painted frame against a fresh full paint.
int differing_pixels(Harness& h, ui::Form& f)
{
    f.present();
    cairo_surface_t* partial = h.window(f).last_frame();
    cairo_surface_t* full = nullptr;
    skl::test::render_fresh(f, full, cairo_image_surface_get_width(partial), cairo_image_surface_get_height(partial),
        h.window(f).ratio);
    int differing = 0;
    for (int y = 0; y < cairo_image_surface_get_height(full); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(full); ++x)
            differing += skl::test::pixel_at(full, x, y) != skl::test::pixel_at(partial, x, y);
    cairo_surface_destroy(full);
    return differing;
}

// At 100 % and at HiDPI densities, where damage grows to whole device pixels.
class DamageAtDensity : public ::testing::TestWithParam<float> { };

TEST_P(DamageAtDensity, PartialRepaintsMatchAFullPaintAfterEveryKindOfChange)
{
    Harness h([](ui::Application& app) { app.register_form(g_scene); }, /*painting=*/false, GetParam());
    Scene& s = *g_scene;
    ASSERT_EQ(differing_pixels(h, s), 0);
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "move a picture that spills over its box", [&] { s.back->set_x(s.back->x() + 5); } },
        { "turn a container", [&] { s.pipe->set_rotation_angle(180); } },
        { "move a turned container", [&] { s.pipe->set_x(s.pipe->x() - 5); } },
        { "new text under a glow", [&] { s.score->set_text("12"); } },
        { "new picture", [&] { s.strip->set_bitmap(solid(300, 26, 0.3, 0.4, 0.1)); } },
        { "bring to front", [&] { s.back->bring_to_front(); } },
        { "hide", [&] { s.pipe->set_visible(false); } },
        { "show", [&] { s.pipe->set_visible(true); } },
        { "add a clone", [&] { s.pipe->clone(&s)->as_control()->set_parent(&s); } },
        { "free a picture that spills over its box", [&] { s.back->free(); s.back = nullptr; } },
        { "hover a button", [&] { h.move(s, { 60, 220 }); } },
        { "press it", [&] { h.press(s, { 60, 220 }); } },
        { "release it", [&] { h.release(s, { 60, 220 }); } },
        { "resize", [&] { h.resize(s, 220, 320); } },
    };
    int partial = 0;
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_EQ(differing_pixels(h, s), 0) << what;
        partial += !h.window(s).last_damage.empty();
    }
    EXPECT_GE(partial, 8); // most of these touch only part of the frame
}

INSTANTIATE_TEST_SUITE_P(Ratios, DamageAtDensity, ::testing::Values(1.0f, 1.5f, 2.0f),
    [](const ::testing::TestParamInfo<float>& info) { return std::to_string(int(info.param * 100)) + "Percent"; });

TEST(Damage, NothingIsPaintedWhileNothingChanges)
{
    Harness h([](ui::Application& app) { app.register_form(g_scene); }, /*painting=*/true);
    h.run_for(100);
    const int presented = h.window(*g_scene).present_count;
    h.run_for(5000);
    EXPECT_EQ(h.window(*g_scene).present_count, presented);
    g_scene->strip->set_x(1);
    h.run_for(10);
    EXPECT_EQ(h.window(*g_scene).present_count, presented + 1);
}

}
