// The 3D window's layer: what its look, opacity and visibility say is what
// the view shows, and repainting only what changed gives the picture a full
// repaint gives.
#include "support/harness.h"

#include "ui/paint/style.h"
#include "ui/tree/controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using skl::test::Harness;
using skl::test::pixel_at;

// Pixels are 0xAARRGGBB, alpha in the top byte, the layout of cairo's ARGB32 format.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlue = 0xFF0000FF;

// A 200 x 300 form filled by its layer, with a blue square over x and y 20 to 80. The tests rely
// on these numbers: (50, 50) is inside the square and (150, 200) shows only what lies behind it.
struct LayerScene : ui::Form3D {
    ui::Layer3D* layer = nullptr;
    ui::Rectangle* square = nullptr;
    void build() override
    {
        set_size({ 200, 300 });
        layer = new ui::Layer3D(this);
        layer->set_align(ui::Align::Contents);
        layer->set_parent(this);
        set_layer(layer);
        square = new ui::Rectangle(this);
        square->set_bounds({ 20, 20, 60, 60 });
        ui::Brush blue;
        blue.color = kBlue;
        square->set_fill(blue);
        // Without an outline the square is plain fill, so its pixels depend on nothing but the
        // brush and the layer.
        ui::Stroke none;
        none.enabled = false;
        square->set_stroke(none);
        square->set_parent(layer);
    }
};

LayerScene* g_scene = nullptr;

std::string hex(uint32_t v)
{
    std::ostringstream s;
    s << "#" << std::hex << std::uppercase << v;
    return s.str();
}

// Compares the four channels one by one and allows a difference of 1 for rounding in the blend.
// The bytes become int before the subtraction, so a negative difference does not wrap round.
bool near(uint32_t a, uint32_t b)
{
    for (int shift : { 24, 16, 8, 0 })
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 1)
            return false;
    return true;
}

// The style background's own pixel at (x, y).
uint32_t look_pixel(int x, int y)
{
    // Has the same size as the scene, so the background is painted over the same area and its
    // pixel at (x, y) can be compared with the frame's.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 300);
    cairo_t* cr = cairo_create(s);
    ui::style::paint_background(cr, 200, 300);
    cairo_destroy(cr);
    // Cairo wants pending drawing flushed before the pixels are read directly, and the read has to
    // come before the surface is destroyed.
    cairo_surface_flush(s);
    const uint32_t p = pixel_at(s, x, y);
    cairo_surface_destroy(s);
    return p;
}

TEST(Layer3D, TheViewShowsWhatTheLooksOpacityAndVisibilitySay)
{
    Harness h([](ui::Application& app) { app.register_form(g_scene); });
    LayerScene& s = *g_scene;
    s.show();
    const uint32_t grain = look_pixel(150, 200);
    // The cases tell a painted look from a missing one by this pixel. Were it white, the two would
    // look the same and the table would prove nothing.
    ASSERT_NE(grain, kWhite);
    struct Case {
        const char* what;
        const char* lookup;
        float opacity;
        bool visible;
        uint32_t outside, inside; // at (150, 200) and in the square
        bool opaque;              // the view may skip blending
    };
    // Each case sets look, opacity and visibility, so none depends on the one before. At half
    // opacity, blue over white gives 0.5 * 0 + 0.5 * 255 = 127.5 in red and green, hence 7F, while
    // blue stays FF.
    const Case cases[] = {
        { "the stored look", "backgroundstyle", 1, true, grain, kBlue, true },
        { "no look", "", 1, true, kWhite, kBlue, false },
        { "a look the style lacks", "plain", 1, true, kWhite, kBlue, false },
        { "half opacity, no look", "", 0.5f, true, kWhite, 0xFF7F7FFF, false },
        { "hidden", "backgroundstyle", 1, false, kWhite, kWhite, true },
        { "opacity 0", "backgroundstyle", 0, true, kWhite, kWhite, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.layer->set_style_lookup(c.lookup);
        s.layer->set_opacity(c.opacity);
        s.layer->set_visible(c.visible);
        cairo_surface_t* frame = h.frame(s);
        EXPECT_TRUE(near(pixel_at(frame, 150, 200), c.outside)) << hex(pixel_at(frame, 150, 200)) << ", want " << hex(c.outside);
        EXPECT_TRUE(near(pixel_at(frame, 50, 50), c.inside)) << hex(pixel_at(frame, 50, 50)) << ", want " << hex(c.inside);
        const ui::LayerFrame& shown = h.window(s).last_layer;
        // For a layer that is not drawn, only the opacity handed to the view is checked, not the
        // opaque flag.
        if (c.visible && c.opacity > 0) {
            EXPECT_EQ(shown.opaque, c.opaque);
            EXPECT_EQ(shown.opacity, c.opacity);
        } else {
            EXPECT_EQ(shown.opacity, 0) << "a hidden layer still asked to be drawn";
        }
    }
}

// Every pixel of the incrementally presented frame against a fresh full paint.
int differing_pixels(Harness& h, ui::Form& f)
{
    // Presents first, so that last_frame holds the latest change. That surface stays with the
    // window, while the fresh one made for the comparison is destroyed here.
    f.present();
    cairo_surface_t* partial = h.window(f).last_frame();
    cairo_surface_t* full = nullptr;
    skl::test::render_fresh(f, full, cairo_image_surface_get_width(partial), cairo_image_surface_get_height(partial));
    int differing = 0;
    for (int y = 0; y < cairo_image_surface_get_height(full); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(full); ++x)
            differing += pixel_at(full, x, y) != pixel_at(partial, x, y);
    cairo_surface_destroy(full);
    return differing;
}

TEST(Layer3D, RepaintingOnlyTheDamageMatchesAFullPaint)
{
    Harness h([](ui::Application& app) { app.register_form(g_scene); });
    LayerScene& s = *g_scene;
    s.show();
    // The two ways of painting must agree before anything changes, or a later difference could not
    // be put down to its step.
    ASSERT_EQ(differing_pixels(h, s), 0);
    // The steps build on each other and their order matters: the child moves under the half-opaque
    // layer, without a look and while hidden only because of the step before.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "move a child", [&] { s.square->set_x(40); } },
        { "move it again", [&] { s.square->set_y(120); } },
        { "layer at half opacity", [&] { s.layer->set_opacity(0.5f); } },
        { "move a child under it", [&] { s.square->set_x(10); } },
        { "layer opaque again", [&] { s.layer->set_opacity(1); } },
        { "no look", [&] { s.layer->set_style_lookup(""); } },
        { "move a child with no look", [&] { s.square->set_x(90); } },
        { "the look again", [&] { s.layer->set_style_lookup("backgroundstyle"); } },
        { "hide the layer", [&] { s.layer->set_visible(false); } },
        { "move a child of the hidden layer", [&] { s.square->set_x(30); } },
        { "show the layer", [&] { s.layer->set_visible(true); } },
    };
    bool partial = false;
    for (const auto& [what, change] : changes) {
        change();
        // Presents after every single change, so the damage read below belongs to this step alone.
        EXPECT_EQ(differing_pixels(h, s), 0) << what;
        if (std::string(what) == "move it again") {
            partial = !h.window(s).last_damage.empty();
            // The square's old and new places, not the whole layer.
            float area = 0;
            for (const ui::RectF& r : h.window(s).last_damage)
                area += r.width * r.height;
            // The square moves from y 20 to y 120, which damages two places of 60 x 60, about 7200
            // px. The limit is 15000 and the whole layer is 60000.
            EXPECT_LT(area, 200.0f * 300.0f / 4) << what;
        }
    }
    // An empty damage list has area 0 and would pass the limit above, so it is ruled out
    // separately.
    EXPECT_TRUE(partial) << "a moving child repainted the whole layer";
}

}
