// Repainting only what changed must give the same pixels as painting the
// whole frame again, whatever the change.
#include "support/harness.h"

#include "ui/tree/controls.h"
#include "ui/tree/extents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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
        // Wider than the body, as a pipe's cap is.
        auto* cap = new ui::Rectangle(this);
        cap->set_bounds({ 0, 120, 40, 20 });
        cap->set_parent(pipe);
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
        // A label damages its text's ink, not its box: what the old text
        // covered must go too.
        { "longer text under a glow", [&] { s.score->set_text("12345678"); } },
        { "shorter text under a glow", [&] { s.score->set_text("1"); } },
        { "text aligned to the leading edge", [&] { s.score->set_text_align(ui::TextAlign::Leading); } },
        { "text in settings of its own", [&] { s.score->set_styled_settings(ui::ssFamily); } },
        { "larger text", [&] { auto t = s.score->text_settings(); t.size = 20; s.score->set_text_settings(t); } },
        { "smaller text", [&] { auto t = s.score->text_settings(); t.size = 8; s.score->set_text_settings(t); } },
        { "move a glowing label", [&] { s.score->set_y(s.score->y() + 7); } },
        { "no text", [&] { s.score->set_text(""); } },
        { "text again", [&] { s.score->set_text("77"); } },
        { "new picture", [&] { s.strip->set_bitmap(solid(300, 26, 0.3, 0.4, 0.1)); } },
        { "bring to front", [&] { s.back->bring_to_front(); } },
        { "hide", [&] { s.pipe->set_visible(false); } },
        { "show", [&] { s.pipe->set_visible(true); } },
        { "add a clone", [&] { s.pipe->clone(&s)->as_control()->set_parent(&s); } },
        { "free a picture that spills over its box", [&] { s.back->free(); s.back = nullptr; } },
        { "free the glowing label", [&] { s.score->free(); s.score = nullptr; } },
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

TEST(Damage, APaintOrderThatEndsWhereItBeganDamagesNothing)
{
    Harness h([](ui::Application& app) { app.register_form(g_scene); }, /*painting=*/true);
    Scene& s = *g_scene;
    h.run_for(100);
    ASSERT_FALSE(s.dirty());
    const int presented = h.window(s).present_count;
    // The tick's way of keeping the ground, the score and the strip on top:
    // each goes to the front in turn, and the order comes back as it was.
    for (int tick = 0; tick < 3; ++tick) {
        s.pipe->bring_to_front();
        s.score->bring_to_front();
        s.strip->bring_to_front();
        s.button->bring_to_front();
        h.run_for(40);
    }
    EXPECT_FALSE(s.dirty());
    EXPECT_EQ(h.window(s).present_count, presented) << "an unchanged paint order was painted again";
}

TEST(Damage, AControlMovedInFrontOfOthersDamagesOnlyWhereTheyOverlap)
{
    Harness h([](ui::Application& app) { app.register_form(g_scene); });
    Scene& s = *g_scene;
    ASSERT_EQ(differing_pixels(h, s), 0);
    // The strip (y 250 to 274) goes in front of the button (y 200 to 240,
    // its focus glow 16 px more) and of nothing else it meets.
    s.strip->bring_to_front();
    ASSERT_EQ(differing_pixels(h, s), 0);
    const auto& damage = h.window(s).last_damage;
    ASSERT_FALSE(damage.empty()) << "the whole frame was painted";
    for (const ui::RectF& r : damage) {
        EXPECT_GE(r.y, 248.0f) << "damage above the strip";
        EXPECT_LE(r.bottom(), 258.0f) << "damage below the button's reach";
    }
}

TEST(Damage, AMovedContainerDamagesWhereItsChildrenPaintAlone)
{
    Harness h([](ui::Application& app) { app.register_form(g_scene); });
    Scene& s = *g_scene;
    ASSERT_EQ(differing_pixels(h, s), 0);
    // The pipe goes from x 150 to 145: its body (30 wide, 5 in) and its cap
    // (40 wide, rows 70 to 90 of the form) move, each within 2 px of itself.
    s.pipe->set_x(s.pipe->x() - 5);
    ASSERT_EQ(differing_pixels(h, s), 0);
    const auto& damage = h.window(s).last_damage;
    ASSERT_FALSE(damage.empty()) << "the whole frame was painted";
    for (const ui::RectF& r : damage) {
        // Inside the pipe's box, beside the body and above the cap.
        const bool beside = r.x <= 146.5f && r.right() > 146.5f && r.y <= 20 && r.bottom() > 20;
        EXPECT_FALSE(beside) << "damage (" << r.x << ", " << r.y << ") " << r.width << "x" << r.height
                             << " takes in what lies beside the body";
    }
}

// A pipe whose foot runs under a plain ground, as in play.
struct Grounded : ui::Form {
    ui::Rectangle* pipe = nullptr;
    ui::Rectangle* ground = nullptr;
    void build() override
    {
        set_size({ 200, 300 });
        set_fill(0xFF5AA6FF);
        auto* back = new ui::Image(this);
        back->set_bitmap(solid(200, 300, 0.2, 0.6, 0.9));
        back->set_bounds({ 0, 0, 200, 300 });
        back->set_parent(this);
        pipe = new ui::Rectangle(this);
        pipe->set_bounds({ 60, 100, 40, 250 });
        pipe->set_parent(this);
        ground = new ui::Rectangle(this);
        ui::Brush sand;
        sand.color = 0xFFDCCAA8;
        ground->set_fill(sand);
        ground->set_stroke({ false });
        ground->set_bounds({ 0, 240, 200, 60 });
        ground->set_parent(this);
    }
};

Grounded* g_grounded = nullptr;

// What a later box of one opaque colour covers is not repainted when what
// lies under it changes, and every change of that box, or of what makes it
// hide what it covers, repaints as a whole frame would.
class DamageUnderACover : public ::testing::TestWithParam<float> { };

TEST_P(DamageUnderACover, StopsAtTheCoverUntilTheCoverChanges)
{
    Harness h([](ui::Application& app) { app.register_form(g_grounded); }, /*painting=*/false, GetParam());
    Grounded& s = *g_grounded;
    ASSERT_EQ(differing_pixels(h, s), 0);
    ui::Brush sand = s.ground->fill();
    const auto recolour = [&](ui::Color c) {
        sand.color = c;
        s.ground->set_fill(sand);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        bool hidden; // whether the ground still hides the pipe's foot
    } changes[] = {
        { "move the pipe", [&] { s.pipe->set_x(s.pipe->x() + 6); }, true },
        { "another colour of ground", [&] { recolour(0xFF8B5A2B); }, true },
        { "a ground not wholly opaque", [&] { recolour(0xF08B5A2B); }, false },
        { "move the pipe over it", [&] { s.pipe->set_x(s.pipe->x() + 6); }, false },
        { "an opaque ground again", [&] { recolour(0xFF8B5A2B); }, true },
        { "move the pipe under it", [&] { s.pipe->set_x(s.pipe->x() - 6); }, true },
        { "round corners", [&] { s.ground->set_radii(3, 3); }, false },
        { "move the pipe under round corners", [&] { s.pipe->set_x(s.pipe->x() + 6); }, false },
        { "square corners", [&] { s.ground->set_radii(0, 0); }, true },
        { "raise the ground", [&] { s.ground->set_bounds({ 0, 200, 200, 100 }); }, true },
        { "move the pipe under the raised ground", [&] { s.pipe->set_x(s.pipe->x() - 6); }, true },
        { "hide the ground", [&] { s.ground->set_visible(false); }, false },
        { "move the pipe where the ground was", [&] { s.pipe->set_x(s.pipe->x() + 6); }, false },
        { "show the ground", [&] { s.ground->set_visible(true); }, true },
        { "bring the pipe to the front", [&] { s.pipe->bring_to_front(); }, false },
        { "move the pipe in front", [&] { s.pipe->set_x(s.pipe->x() - 6); }, false },
    };
    for (const auto& c : changes) {
        const bool moves_pipe = std::string(c.what).starts_with("move the pipe");
        c.change();
        EXPECT_EQ(differing_pixels(h, s), 0) << c.what;
        if (!moves_pipe)
            continue;
        // How far into the ground the damage (in device pixels) reaches, in
        // the form's.
        float reach = 0;
        for (const ui::RectF& r : h.window(s).last_damage)
            reach = std::max(reach, r.bottom() / h.window(s).ratio - s.ground->y());
        if (c.hidden)
            EXPECT_LE(reach, 2) << c.what;
        else
            EXPECT_GE(reach, s.ground->height()) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, DamageUnderACover, ::testing::Values(1.0f, 1.5f, 2.0f),
    [](const ::testing::TestParamInfo<float>& info) { return std::to_string(int(info.param * 100)) + "Percent"; });

struct Sparks : ui::Form {
    std::vector<ui::Rectangle*> sparks;
    void build() override
    {
        set_size({ 200, 300 });
        set_fill(0xFF5AA6FF);
        for (int i = 0; i < 20; ++i) {
            auto* r = new ui::Rectangle(this);
            r->set_bounds({ float(i * 9), float(i * 14), 4, 4 });
            r->set_parent(this);
            sparks.push_back(r);
        }
    }
};

Sparks* g_sparks = nullptr;

TEST(Damage, MoreChangesThanAreasKeptStayWhereTheyAre)
{
    Harness h([](ui::Application& app) { app.register_form(g_sparks); });
    Sparks& s = *g_sparks;
    ASSERT_EQ(differing_pixels(h, s), 0);
    // Twenty 4x4 sparks on a diagonal all move; bounds around them all
    // would be most of the form.
    for (ui::Rectangle* r : s.sparks)
        r->set_x(r->x() + 1);
    ASSERT_EQ(differing_pixels(h, s), 0);
    float area = 0;
    for (const ui::RectF& r : h.window(s).last_damage)
        area += r.width * r.height;
    EXPECT_GT(area, 0) << "the whole frame was painted";
    EXPECT_LT(area, 0.1f * 200 * 300);
}

TEST(Damage, KeptPaintExtentsFollowEveryChangeOfTheSubtree)
{
    // A 10x10 container at the origin with a 10x10 child at (20, 0); every
    // box may spill 2 px. A layout would paint nothing of its own: the
    // container is a rectangle.
    ui::Layout root;
    const auto add = []<class T>(T* made, ui::Control* parent, ui::RectF box) {
        made->set_bounds(box);
        made->set_parent(parent);
        return made;
    };
    auto* parent = add(new ui::Rectangle(&root), &root, { 0, 0, 10, 10 });
    auto* child = add(new ui::Rectangle(&root), parent, { 20, 0, 10, 10 });
    auto* glow = new ui::GlowEffect(&root);
    glow->set_softness(0.4f); // reaches trunc(0.4 * 23) + 4 = 13 px
    struct Step {
        const char* what;
        std::function<void()> change;
        ui::RectF expected;
    };
    const Step steps[] = {
        { "as built", [] {}, { -2, -2, 34, 14 } },
        { "child moved", [&] { child->set_x(40); }, { -2, -2, 54, 14 } },
        { "child hidden", [&] { child->set_visible(false); }, { -2, -2, 14, 14 } },
        { "child shown", [&] { child->set_visible(true); }, { -2, -2, 54, 14 } },
        { "child widened", [&] { child->set_width(20); }, { -2, -2, 64, 14 } },
        { "child turned a quarter", [&] { child->set_rotation_angle(90); }, { -2, -7, 59, 24 } },
        { "glow on the parent", [&] { glow->set_parent(parent); }, { -13, -13, 70, 36 } },
        { "softer glow", [&] { glow->set_softness(1); }, { -27, -27, 84, 64 } }, // reach 27
        { "grandchild far below", [&] {
             add(new ui::Rectangle(&root), child, { 0, 100, 4, 4 });
         }, { -51, -27, 108, 64 } }, // turned with the child: left of the parent
        { "child gone", [&] { child->free(); }, { -27, -27, 64, 64 } },
    };
    for (const Step& s : steps) {
        s.change();
        const ui::RectF r = ui::paint_extents(*parent);
        EXPECT_EQ(r, s.expected) << s.what << ": (" << r.x << ", " << r.y << ") " << r.width << "x" << r.height;
    }
    // A layout's are its children's alone, unless a glow of its own spreads.
    auto* layout = add(new ui::Layout(&root), &root, { 0, 0, 10, 10 });
    add(new ui::Rectangle(&root), layout, { 20, 0, 10, 10 });
    EXPECT_EQ(ui::paint_extents(*layout), (ui::RectF { 18, -2, 14, 14 }));
    glow->set_parent(layout);
    EXPECT_EQ(ui::paint_extents(*layout), (ui::RectF { -27, -27, 64, 64 }));
}

}
