// Painter tests for shapes and the control tree: controls paint into small
// off-screen images and single pixels are checked against the geometry they
// must produce.
#include "paint_canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ui::detail {
// Test switch: while true, a kept gradient rectangle is composited whole instead of being copied
// where it is opaque. It is global, so a test that sets it has to put it back to false.
extern bool g_gradient_rect_over;
// Running total that is not reset between paints; tests read it before and after a paint and use
// the difference.
extern long long g_pixels_blended;
}

namespace {

using namespace ui;
using namespace paint_test;

// ---- rectangles ----------------------------------------------------------------

TEST(RectanglePaint, FourPixelStrokeReachesTheBorderAndTheFillStartsFourIn)
{
    // The stroke lies wholly inside the 40 x 30 box, so it takes rows 0 to 3 and 26 to 29 and
    // columns 0 to 3 and 36 to 39. The fill is left with rows 4 to 25 and columns 4 to 35, which
    // is where the edge probes sit. The red canvas tells an unpainted corner from both black and
    // white.
    Scene scene;
    auto* r = scene.add<ui::Rectangle>({ 0, 0, 40, 30 });
    r->set_fill(solid(claWhite));
    r->set_stroke({ true, claBlack, 4 });
    r->set_radii(3, 3);
    Canvas canvas(40, 30, 0xFFFF0000);
    canvas.paint(*r);

    struct Probe { int x, y; uint32_t expected; const char* where; };
    const std::vector<Probe> probes {
        { 20, 0, 0xFF000000, "top edge, outermost row" },
        { 20, 3, 0xFF000000, "top edge, innermost stroke row" },
        { 20, 4, 0xFFFFFFFF, "top edge, first fill row" },
        { 0, 15, 0xFF000000, "left edge" },
        { 4, 15, 0xFFFFFFFF, "left edge, first fill column" },
        { 39, 15, 0xFF000000, "right edge" },
        { 35, 15, 0xFFFFFFFF, "right edge, last fill column" },
        { 20, 29, 0xFF000000, "bottom edge" },
        { 20, 25, 0xFFFFFFFF, "bottom edge, last fill row" },
        { 0, 0, 0xFFFF0000, "rounded corner leaves the background" },
    };
    for (const Probe& p : probes)
        EXPECT_EQ(hex(canvas.at(p.x, p.y)), hex(p.expected)) << p.where << " at (" << p.x << ", " << p.y << ")";
}

TEST(RectanglePaint, WithoutStrokeTheFillCoversTheWholeBoxSquare)
{
    Scene scene;
    // Covers columns 2 to 11 and rows 2 to 7. The probes take two opposite corner pixels and the
    // pixels just outside them, so a rounded, shifted or half-covered edge would show.
    auto* r = scene.add<ui::Rectangle>({ 2, 2, 10, 6 });
    r->set_fill(solid(0xFFDCCAA8));
    r->set_stroke(no_stroke());
    Canvas canvas(14, 10);
    canvas.paint(*r);
    EXPECT_EQ(hex(canvas.at(2, 2)), "#FFDCCAA8");
    EXPECT_EQ(hex(canvas.at(11, 7)), "#FFDCCAA8");
    EXPECT_EQ(hex(canvas.at(1, 2)), "#00000000");
    EXPECT_EQ(hex(canvas.at(12, 7)), "#00000000");
}

TEST(RectanglePaint, RadiiLargerThanTheBoxAreClampedToAnEllipse)
{
    Scene scene;
    auto* r = scene.add<ui::Rectangle>({ 0, 0, 20, 10 });
    r->set_fill(solid(claWhite));
    r->set_stroke(no_stroke());
    // 50 is cut down to half the box, 10 across and 5 down, which makes the outline an ellipse
    // around (10, 5). Pixel (10, 1) still lies wholly inside it, while pixel (0, 0) lies wholly
    // outside.
    r->set_radii(50, 50);
    Canvas canvas(20, 10);
    canvas.paint(*r);
    // An ellipse of 20 x 10: the centre and the ends of both axes are in, the corners out.
    EXPECT_EQ(canvas.alpha(10, 5), 255);
    EXPECT_EQ(canvas.alpha(10, 1), 255);
    EXPECT_EQ(canvas.alpha(1, 5), 255);
    EXPECT_EQ(canvas.alpha(0, 0), 0);
    EXPECT_EQ(canvas.alpha(19, 9), 0);
}

// ---- gradients -----------------------------------------------------------------

class GradientPaint : public ::testing::Test {
protected:
    // Builds a 100 x 10 bar whose gradient runs left to right at half height, red at position 0
    // and blue at position 1. The start and stop points are fractions of the box, not pixels.
    void SetUp() override
    {
        bar = scene.add<ui::Rectangle>({ 0, 0, 100, 10 });
        Brush b;
        b.kind = Brush::Kind::Linear;
        b.start = { 0, 0.5f };
        b.stop = { 1, 0.5f };
        // Blue is listed first but sits at position 1, so a painter that took the stops in list
        // order would show blue on the left.
        b.stops = { { 0xFF0000FF, 1 }, { 0xFFFF0000, 0 } }; // out of order on purpose
        bar->set_fill(b);
        bar->set_stroke(no_stroke());
    }
    Scene scene;
    ui::Rectangle* bar = nullptr;
};

TEST_F(GradientPaint, RunsFromTheStartPointToTheStopPoint)
{
    Canvas canvas(100, 10);
    canvas.paint(*bar);
    // The centre of pixel 1 is 1.5 % of the way along, so red should be about 251 and blue about
    // 4; the limits of 245 and 10 leave room for rounding. Pixel 98 is the mirror image.
    EXPECT_GT(canvas.red(1, 5), 245) << hex(canvas.at(1, 5));
    EXPECT_LT(canvas.blue(1, 5), 10) << hex(canvas.at(1, 5));
    EXPECT_GT(canvas.blue(98, 5), 245) << hex(canvas.at(98, 5));
    EXPECT_TRUE(near("red at the middle", canvas.red(50, 5), 127, 4));
    EXPECT_EQ(canvas.at(30, 0), canvas.at(30, 9)) << "a horizontal gradient is the same down a column";
}

TEST_F(GradientPaint, TurnedHalfRoundItRunsTheOtherWay)
{
    // The half turn carries the bar onto its own box, so the same two probes apply with their
    // colours exchanged.
    bar->set_rotation_angle(180);
    Canvas canvas(100, 10);
    canvas.paint(*bar);
    EXPECT_GT(canvas.blue(1, 5), 245) << hex(canvas.at(1, 5));
    EXPECT_GT(canvas.red(98, 5), 245) << hex(canvas.at(98, 5));
}

// A pipe's look drawn straight with cairo: the oracle for the copies the
// painter keeps of gradient rectangles.
void draw_pipe_directly(cairo_t* cr, double x, double y, double w, double h, bool turned)
{
    cairo_save(cr);
    cairo_translate(cr, x, y);
    if (turned) {
        // Moving to the far corner and flipping both axes is a half turn about the box's centre:
        // (0, 0) lands on (w, h). It needs no sine or cosine, so no rounding error enters the
        // oracle.
        cairo_translate(cr, w, h);
        cairo_scale(cr, -1, -1);
    }
    const double r = 3, inset = 2;
    const double l = inset, t = inset, rr = w - inset, b = h - inset;
    // Starts the outline without a current point; otherwise cairo_arc would first draw a line from
    // that point to the first arc. The straight sides come from the lines cairo adds between one
    // arc's end and the next one's start.
    cairo_new_sub_path(cr);
    cairo_arc(cr, rr - r, t + r, r, -M_PI / 2, 0);
    cairo_arc(cr, rr - r, b - r, r, 0, M_PI / 2);
    cairo_arc(cr, l + r, b - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, l + r, t + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    // Spans the whole box width, not the inset path, so the stops lie at the outer edges under the
    // stroke. The test that uses this oracle leaves the brush's start and stop at their defaults
    // and so relies on them giving the same left-to-right line.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, h / 2, w, h / 2);
    cairo_pattern_add_color_stop_rgb(g, 0, 0x1A / 255.0, 0xE7 / 255.0, 0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0x13 / 255.0, 0xA7 / 255.0, 0);
    cairo_set_source(cr, g);
    // Keeps the path, which the stroke below needs again. The stroke has to come second, since its
    // inner half lies over the fill.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_set_source_rgb(cr, 0x2B / 255.0, 0x2B / 255.0, 0x2B / 255.0);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    cairo_restore(cr);
}

TEST(RectanglePaint, AGradientRectangleLooksTheSameWhereverAndHoweverItIsDrawn)
{
    struct Case {
        const char* what;
        float x, y;
        bool turned;
        double density;
    };
    // Each case twice: the second draw is the kept copy.
    const Case cases[] = {
        { "upright", 3, 5, false, 1 },
        { "elsewhere", 17, 2, false, 1 },
        { "turned half round", 9, 6, true, 1 },
        { "at twice the density", 3, 5, false, 2 },
        { "turned, at one and a half", 4, 2, true, 1.5 },
    };
    for (const Case& c : cases) {
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(std::string(c.what) + (pass ? ", again" : ""));
            // The scene, rectangle and canvas are new in each pass, so the copy used by the second
            // pass has to outlive the control it was made for.
            Scene scene;
            auto* pipe = scene.add<ui::Rectangle>({ c.x, c.y, 30, 50 });
            Brush b;
            b.kind = Brush::Kind::Linear;
            b.stops = { { 0xFF1AE700, 0 }, { 0xFF13A700, 1 } };
            pipe->set_fill(b);
            pipe->set_stroke({ true, 0xFF2B2B2B, 4 });
            pipe->set_radii(3, 3);
            pipe->set_rotation_angle(c.turned ? 180 : 0);
            // The boxes reach at most x = 47 and y = 55, so 60 units hold all of them at any of
            // the densities.
            const int size = int(std::ceil(60 * c.density));
            Canvas canvas(size, size, 0xFFFFFFFF);
            Canvas oracle(size, size, 0xFFFFFFFF);
            cairo_scale(canvas.cr(), c.density, c.density);
            cairo_scale(oracle.cr(), c.density, c.density);
            canvas.paint(*pipe);
            draw_pipe_directly(oracle.cr(), c.x, c.y, 30, 50, c.turned);
            int worst = 0, where_x = 0, where_y = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    for (int shift : { 16, 8, 0 }) {
                        // The shift binds tighter than the mask, so this takes out one channel at
                        // a time. Alpha is left out; both canvases start opaque.
                        const int d = std::abs(int(canvas.at(x, y) >> shift & 0xFF) - int(oracle.at(x, y) >> shift & 0xFF));
                        // The place is remembered together with the difference, so the message
                        // below can show both colours at the worst pixel.
                        if (d > worst)
                            worst = d, where_x = x, where_y = y;
                    }
            // One level of rounding per channel is allowed, because a copy that is composited
            // rounds once more than a direct draw.
            EXPECT_LE(worst, 1) << "at (" << where_x << ", " << where_y << "): " << hex(canvas.at(where_x, where_y)) << ", drawn "
                                << hex(oracle.at(where_x, where_y));
        }
    }
}

// A kept gradient rectangle is copied where it is opaque and composited
// elsewhere: the picture is the one compositing it whole gives, pixel for
// pixel, over a backdrop that shows any rim pixel copied by mistake.
TEST(RectanglePaint, AKeptGradientRectangleCopiedWhereOpaqueIsTheCompositedOne)
{
    struct Case {
        const char* what;
        // In degrees. At 90 the 30 x 60 box turns about its centre (27, 37) and spans x from -3 to
        // 57 and y from 22 to 52, so that case also hangs off the canvas's left edge.
        float angle;
        double density;
        Color stroke;
        Color fill_end;
        bool clipped;
    };
    const Case cases[] = {
        { "upright", 0, 1, 0xFF2B2B2B, 0xFF13A700, false },
        { "in a clip", 0, 1, 0xFF2B2B2B, 0xFF13A700, true },
        { "at one and a half", 0, 1.5, 0xFF2B2B2B, 0xFF13A700, false },
        { "at one and a half in a clip", 0, 1.5, 0xFF2B2B2B, 0xFF13A700, true },
        { "at one and a quarter in a clip", 0, 1.25, 0xFF2B2B2B, 0xFF13A700, true },
        { "at twice the density, turned half round", 180, 2, 0xFF2B2B2B, 0xFF13A700, false },
        { "a quarter turned", 90, 1, 0xFF2B2B2B, 0xFF13A700, false },
        { "with a translucent stroke", 0, 1, 0x802B2B2B, 0xFF13A700, false },
        { "with a translucent fill", 0, 1, 0xFF2B2B2B, 0x8013A700, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int size = int(std::ceil(80 * c.density));
        // Same backdrop for both: split lets the painter copy the opaque part, whole makes it
        // composite everything.
        Canvas split(size, size, 0xFF5AA6FA), whole(size, size, 0xFF5AA6FA);
        for (Canvas* canvas : { &split, &whole }) {
            Scene scene;
            auto* pipe = scene.add<ui::Rectangle>({ 12, 7, 30, 60 });
            Brush b;
            b.kind = Brush::Kind::Linear;
            b.stops = { { 0xFF1AE700, 0 }, { c.fill_end, 1 } };
            pipe->set_fill(b);
            pipe->set_stroke({ true, c.stroke, 3 });
            pipe->set_radii(5, 5);
            pipe->set_rotation_angle(c.angle);
            if (c.clipped) {
                // On whole device pixels, as the form's damage is; it cuts the pipe.
                cairo_rectangle(canvas->cr(), 13, 31, int(40 * c.density), int(30 * c.density));
                // Clipping comes before the scaling below, so the numbers stay in device pixels.
                // At a density of 1.25 the clip is 50 x 37: the 37.5 is truncated by int(), which
                // keeps its edge on a whole pixel.
                cairo_clip(canvas->cr());
            }
            cairo_scale(canvas->cr(), c.density, c.density);
            // Set afresh for each canvas and cleared right after painting, so neither the other
            // canvas nor a later test inherits it.
            detail::g_gradient_rect_over = canvas == &whole;
            canvas->paint(*pipe);
            // Painting twice blends the rim and any translucent part twice, but on both canvases
            // alike, so they can still be compared exactly.
            canvas->paint(*pipe); // the kept copy
            detail::g_gradient_rect_over = false;
        }
        int differ = 0, drawn = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                differ += split.at(x, y) != whole.at(x, y);
                // Counts pixels that left the backdrop colour. Without this, two canvases on which
                // nothing was drawn would pass as equal.
                drawn += whole.at(x, y) != 0xFF5AA6FAu;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(drawn, 0) << "nothing was painted";
    }
}

// ---- what a frame need not paint --------------------------------------------------

enum class Cover { Pipe, Ground, Bar };

struct CoverCase {
    const char* what;
    Cover cover;          // what lies over the background: a gradient pipe, a
                          // plain colour or an opaque picture, 50 x 80
    double density;
    float parent_opacity; // of its parent
    Color colour;         // the plain colour's
    float radius;         // the plain colour's corners'
    long long skipped;    // background pixels not copied, in device pixels
};

// A frame copies no background where a pipe, a plain ground or an opaque
// picture painted later covers it, and shows what painting everything in
// turn shows: over the cover the monkey still lands, and a cover in a
// translucent parent, of a colour not wholly opaque or with round corners
// hides nothing.
TEST(FramePaint, WhatALaterOpaqueControlCoversIsNotCopiedFirst)
{
    const CoverCase cases[] {
        { "a pipe at one", Cover::Pipe, 1, 1, 0, 0, 50 * 80 },
        { "a pipe at one and a half", Cover::Pipe, 1.5, 1, 0, 0, 75 * 120 },
        { "a pipe at twice the density", Cover::Pipe, 2, 1, 0, 0, 100 * 160 },
        { "a pipe in a translucent parent", Cover::Pipe, 1, 0.5f, 0, 0, 0 },
        { "a ground at one", Cover::Ground, 1, 1, 0xFFDCCAA8, 0, 50 * 80 },
        { "a ground at one and a half", Cover::Ground, 1.5, 1, 0xFFDCCAA8, 0, 75 * 120 },
        { "a ground not wholly opaque", Cover::Ground, 1, 1, 0xFEDCCAA8, 0, 0 },
        { "a ground with round corners", Cover::Ground, 1, 1, 0xFFDCCAA8, 4, 0 },
        { "a picture at one", Cover::Bar, 1, 1, 0, 0, 50 * 80 },
        { "a picture at twice the density", Cover::Bar, 2, 1, 0, 0, 100 * 160 },
        { "a picture in a translucent parent", Cover::Bar, 1, 0.5f, 0, 0, 0 },
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int size = int(std::ceil(120 * c.density));
        // Index 0 holds the count for the frame painter, index 1 the count for painting everything
        // in turn.
        long long blended[2] = {};
        Canvas frame(size, size), in_turn(size, size);
        for (Canvas* canvas : { &frame, &in_turn }) {
            Scene scene;
            auto* root = scene.add<Layout>({ 0, 0, 120, 120 });
            auto* sky = scene.add<Image>({ 0, 0, 120, 120 }, root);
            sky->set_wrap_mode(WrapMode::Stretch);
            // The picture is made at the device size, 180 x 180 at one and a half, so the sky is
            // shown pixel for pixel and its skipped pixels can be counted exactly.
            sky->set_bitmap(coordinate_picture(size, size));
            auto* holder = scene.add<Layout>({ 10, 20, 60, 90 }, root);
            holder->set_opacity(c.parent_opacity);
            // In the holder's coordinates; with the holder at (10, 20) the cover lies at (20, 20)
            // to (70, 100) in the root. At a density of 1.5 that is (30, 30) to (105, 150), still
            // whole device pixels, so the skipped area is 75 x 120 = 9,000.
            const RectF box { 10, 0, 50, 80 };
            if (c.cover == Cover::Bar) {
                auto* bar = scene.add<Image>(box, holder);
                bar->set_wrap_mode(WrapMode::Stretch);
                // Rounded to the device size of the box, so this cover too is drawn without
                // scaling and has no soft edge.
                bar->set_bitmap(coordinate_picture(int(std::lround(50 * c.density)), int(std::lround(80 * c.density))));
            } else {
                auto* cover = scene.add<ui::Rectangle>(box, holder);
                Brush b;
                if (c.cover == Cover::Pipe) {
                    b.kind = Brush::Kind::Linear;
                    b.stops = { { 0xFF1AE700, 0 }, { 0xFF13A700, 1 } };
                } else {
                    // The kind is left at the brush's default, which makes this a plain colour.
                    // Alpha 0xFE is one step short of opaque and must already stop the sky from
                    // being skipped.
                    b.color = c.colour;
                    cover->set_radii(c.radius, c.radius);
                }
                cover->set_fill(b);
                cover->set_stroke(no_stroke());
            }
            // Half over the cover, translucent at its edges.
            auto* monkey = scene.add<Image>({ 40, 50, 40, 40 }, root);
            monkey->set_wrap_mode(WrapMode::Stretch);
            monkey->set_bitmap(sprite_picture(int(std::lround(40 * c.density))));
            cairo_scale(canvas->cr(), c.density, c.density);
            // Opened after the scene is built and before anything is painted, and closed again
            // below before this canvas's context is used for anything else. Both ways of painting
            // get the same frame clip, so it cannot account for a difference in the counts.
            begin_frame_clip(canvas->cr());
            const long long before = detail::g_pixels_blended;
            // The two calls paint the same tree: the first may leave out what a later control
            // covers, the second paints all of it and so serves as the reference for both pixels
            // and counts.
            if (canvas == &frame)
                paint_frame_children(canvas->cr(), *root);
            else
                paint_children(canvas->cr(), *root);
            blended[canvas == &frame ? 0 : 1] = detail::g_pixels_blended - before;
            end_frame_clip(canvas->cr());
        }
        EXPECT_EQ(differences(frame, in_turn, size, size).count, 0);
        // Pixels both ways blend, such as the monkey's, cancel out, leaving the sky pixels the
        // frame did not copy: 50 x 80 = 4,000 for a cover at density one, none for a cover that
        // hides nothing.
        EXPECT_EQ(blended[1] - blended[0], c.skipped);
    }
}

// A box of one opaque colour is written in place where it lies on whole
// device pixels, and fills just what cairo's own fill of it does, through a
// clip of two boxes; with an edge between pixels, or not wholly opaque,
// cairo fills it. (A box's corner always lands on the nearest pixel.)
TEST(FramePaint, APlainBoxFillsInPlaceJustWhatCairoFills)
{
    const struct {
        const char* what;
        double density;
        RectF box;
        Color colour;
        // The box's overlap with the two clip boxes, columns 0 to 39 by rows 0 to 19 and columns
        // 20 to 59 by rows 22 to 59. At density one the box spans columns 6 to 35 and rows 4 to
        // 23: 30 x 16 pixels lie in the first and 16 x 2 in the second, 512 in all. In the case
        // with an edge between pixels, 31 x 1.5 = 46.5 puts the right edge at 55.5.
        long long in_place; // device pixels written in place
    } cases[] {
        { "at one", 1, { 6, 4, 30, 20 }, 0xFFDCCAA8, 30 * 16 + 16 * 2 },
        { "at twice the density", 2, { 6, 4, 30, 20 }, 0xFFDCCAA8, 28 * 12 + 40 * 26 },
        { "at one and a half, on whole pixels", 1.5, { 6, 4, 30, 20 }, 0xFFDCCAA8, 31 * 14 + 34 * 14 },
        { "at one and a half, an edge between pixels", 1.5, { 6, 4, 31, 20 }, 0xFFDCCAA8, 0 },
        { "not wholly opaque", 1, { 6, 4, 30, 20 }, 0xFEDCCAA8, 0 },
    };
    constexpr int kSize = 80;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas ours(kSize, kSize, 0xFF336699), cairos(kSize, kSize, 0xFF336699);
        long long in_place = 0;
        for (Canvas* canvas : { &ours, &cairos }) {
            cairo_t* cr = canvas->cr();
            // The clip is set before any scaling, so both canvases get the same device pixels at
            // every density. Rows 20 and 21 fall between the two boxes and must stay untouched.
            cairo_rectangle(cr, 0, 0, 40, 20);
            cairo_rectangle(cr, 20, 22, 40, 38);
            cairo_clip(cr);
            if (canvas == &cairos) {
                // The reference is drawn in device pixels. The corner is rounded to the nearest
                // one by hand, while the width and height stay unrounded, so cairo softens an edge
                // that falls between pixels.
                cairo_rectangle(cr, std::floor(c.box.x * c.density + 0.5), std::floor(c.box.y * c.density + 0.5),
                    c.box.width * c.density, c.box.height * c.density);
                cairo_set_source_rgba(cr, color_r(c.colour), color_g(c.colour), color_b(c.colour), color_a(c.colour));
                cairo_fill(cr);
                continue;
            }
            cairo_scale(cr, c.density, c.density);
            Scene scene;
            auto* box = scene.add<ui::Rectangle>(c.box);
            box->set_fill(solid(c.colour));
            box->set_stroke(no_stroke());
            clear_frame_covers();
            begin_frame_clip(cr);
            const long long before = detail::g_pixels_blended;
            canvas->paint(*box);
            // Assigned for the painter's canvas alone; the cairo canvas has already moved on with
            // continue.
            in_place = detail::g_pixels_blended - before;
            end_frame_clip(cr);
        }
        EXPECT_EQ(differences(ours, cairos, kSize, kSize).count, 0);
        EXPECT_EQ(in_place, c.in_place);
    }
}

// ---- arcs and pies -------------------------------------------------------------

struct ArcCase {
    const char* name;
    // The 1-px stroke lies inside the box, so a radius is half of the side less one: (25 - 1) / 2
    // = 12 for the circle, 20 and 16 for the ellipse.
    RectF box;
    PointF from; // expected end points, window coordinates
    PointF to;
    // Both radii taken at 45 degrees. For the ellipse 20 x 0.7071 = 14.14 and 16 x 0.7071 = 11.31,
    // which gives (189.5 - 14.14, 200.5 + 11.31) = (175.36, 211.81).
    PointF middle; // a point on the arc half-way
    // Must stay white; a painter that drew the full outline, or forgot the half turn, would darken
    // it.
    PointF away;   // the same distance from the centre, opposite quadrant
};

// Adds nothing of its own; it ties the arc cases to the parameterised test below.
class ArcPaint : public ::testing::TestWithParam<ArcCase> { };

// The end points lie at pixel centres; a 1-px stroke darkens the pixel next
// to each end along the curve and leaves the one beyond the end untouched.
TEST_P(ArcPaint, QuarterTurnedHalfRoundRunsFromTheLeftPointDownToTheBottom)
{
    // Angle 0 points right and a sweep of -90 goes up to the top. The half turn carries right to
    // left and top to bottom, so the drawn quarter runs from the left point to the bottom one.
    const ArcCase& c = GetParam();
    Scene scene;
    auto* arc = scene.add<Arc>(c.box);
    arc->set_angles(0, -90);
    arc->set_rotation_angle(180);
    Canvas canvas(260, 260, claWhite);
    canvas.paint(*arc);

    // Cutting off the .5 gives the pixel whose centre is the end point: 161.5 becomes pixel 161.
    const int fx = int(c.from.x), fy = int(c.from.y), tx = int(c.to.x), ty = int(c.to.y);
    EXPECT_LT(canvas.red(fx, fy + 1), 64) << "just below the start " << hex(canvas.at(fx, fy + 1));
    EXPECT_EQ(canvas.red(fx, fy - 1), 255) << "above the start " << hex(canvas.at(fx, fy - 1));
    EXPECT_LT(canvas.red(tx - 1, ty), 64) << "just left of the end " << hex(canvas.at(tx - 1, ty));
    EXPECT_EQ(canvas.red(tx + 1, ty), 255) << "right of the end " << hex(canvas.at(tx + 1, ty));
    // A looser limit than at the ends, because on the slope the thin anti-aliased line spreads
    // over neighbouring pixels and none need be fully dark.
    EXPECT_LT(canvas.red(int(c.middle.x), int(c.middle.y)), 200) << "half-way " << hex(canvas.at(int(c.middle.x), int(c.middle.y)));
    EXPECT_EQ(canvas.red(int(c.away.x), int(c.away.y)), 255) << "opposite quadrant";
}

// Arc2: centre (173.5, 213.5), radius 12. Arc1: centre (189.5, 200.5), radii 20 x 16.
INSTANTIATE_TEST_SUITE_P(Arcs, ArcPaint,
    ::testing::Values(
        ArcCase { "circle", { 161, 201, 25, 25 }, { 161.5f, 213.5f }, { 173.5f, 225.5f }, { 165.0f, 222.0f }, { 182.0f, 205.0f } },
        ArcCase { "ellipse", { 169, 184, 41, 33 }, { 169.5f, 200.5f }, { 189.5f, 216.5f }, { 175.36f, 211.81f }, { 203.64f, 189.19f } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PiePaint, QuarterTurnedByThreeEighthsOpensDownwardsFromItsTip)
{
    // The box's centre (205, 261) is the wedge's tip. Turned by 135, the angles 0 and -90 become
    // 135 and 45, which puts the wedge symmetrically about straight down. Its radius is (74 - 1) /
    // 2 = 36.5, so the base's outline is centred at y = 297.5, in row 297. At y = 270 the wedge
    // reaches about 9 pixels to either side of the tip, so columns 185 and 225 are outside.
    Scene scene;
    auto* pie = scene.add<Pie>({ 168, 224, 74, 74 });
    pie->set_angles(0, -90);
    pie->set_rotation_angle(135);
    Canvas canvas(300, 320, claWhite);
    canvas.paint(*pie);

    // Grey levels; the curved outline is anti-aliased, so a few levels of slack.
    struct Probe { int x, y; const char* what; int expected; };
    const std::vector<Probe> probes {
        { 205, 280, "inside the wedge", 0xE0 },
        { 205, 292, "near the curved base", 0xE0 },
        { 205, 297, "the base's outline", 0x00 },
        { 205, 299, "below the base", 0xFF },
        { 205, 255, "above the tip", 0xFF },
        { 185, 270, "left of the left radius", 0xFF },
        { 225, 270, "right of the right radius", 0xFF },
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(near(p.what, canvas.red(p.x, p.y), p.expected, 8)) << hex(canvas.at(p.x, p.y)) << " at (" << p.x << ", " << p.y << ")";
    // The radii are outlined: on the 45-degree line from the tip to (230.8, 286.8).
    EXPECT_LT(canvas.red(218, 274), 128) << hex(canvas.at(218, 274));
}

// ---- the tree and the forms ------------------------------------------------------

TEST(TreePaint, ChildrenPaintInOrderOverTheirParentAndHiddenOnesNot)
{
    // On the canvas the parent covers pixels 1 to 10 both ways, the first child 1 to 6 and the
    // second 4 to 9. Pixel (5, 5) belongs to both children and so shows which was painted last.
    Scene scene;
    auto* parent = scene.add<ui::Rectangle>({ 1, 1, 10, 10 });
    parent->set_fill(solid(0xFFFF0000));
    parent->set_stroke(no_stroke());
    auto* first = scene.add<ui::Rectangle>({ 0, 0, 6, 6 }, parent);
    first->set_fill(solid(0xFF00FF00));
    first->set_stroke(no_stroke());
    auto* second = scene.add<ui::Rectangle>({ 3, 3, 6, 6 }, parent);
    second->set_fill(solid(0xFF0000FF));
    second->set_stroke(no_stroke());
    // Would turn (5, 5) white if it were painted: it hangs under the second child and covers it
    // completely.
    auto* hidden = scene.add<ui::Rectangle>({ 0, 0, 10, 10 }, second);
    hidden->set_fill(solid(claWhite));
    hidden->set_visible(false);
    Canvas canvas(12, 12);
    canvas.paint(*parent);
    EXPECT_EQ(hex(canvas.at(2, 2)), "#FF00FF00") << "first child, in parent coordinates";
    EXPECT_EQ(hex(canvas.at(5, 5)), "#FF0000FF") << "the later child is on top";
    EXPECT_EQ(hex(canvas.at(10, 2)), "#FFFF0000") << "the parent shows where no child is";
}

TEST(TreePaint, FormFillsItsClientThenPaintsItsChildrenInClientCoordinates)
{
    Form form;
    form.set_size({ 20, 20 });
    form.set_fill(0xFF5AA6FF);
    auto* r = new ui::Rectangle(&form);
    r->set_bounds({ 5, 5, 4, 4 });
    r->set_fill(solid(claWhite));
    r->set_stroke(no_stroke());
    r->set_parent(&form);
    // Starts in a colour the form does not use, so a pixel the form failed to fill would be
    // noticed.
    Canvas canvas(20, 20, 0xFF123456);
    form.render(canvas.cr());
    EXPECT_EQ(hex(canvas.at(0, 0)), "#FF5AA6FF");
    EXPECT_EQ(hex(canvas.at(19, 19)), "#FF5AA6FF");
    EXPECT_EQ(hex(canvas.at(5, 5)), "#FFFFFFFF");
    // The child covers pixels 5 to 8, so (9, 9) is the first one past its corner.
    EXPECT_EQ(hex(canvas.at(9, 9)), "#FF5AA6FF");
}

// A 24x20 picture, opaque but for `clear_rows` transparent rows at its top
// and bottom.
ui::Bitmap sky_with_clear_rows(int clear_rows)
{
    // A new ARGB32 image starts out fully transparent, so the rows outside the rectangle below
    // stay clear without being drawn.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 24, 20);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0.5, 1);
    // With 2 clear rows the opaque ones are 2 to 17, with 5 they are 5 to 14. clear_rows has to
    // stay below 10 to leave any.
    cairo_rectangle(cr, 0, clear_rows, 24, 20 - 2 * clear_rows);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return ui::Bitmap::adopt(s);
}

// Under a picture whose opaque rows cover the form the fill never shows;
// where the picture's clear rows lie inside the form, it does.
TEST(TreePaint, AFormFillShowsOnlyWhereItsBackgroundPictureLetsItThrough)
{
    // Centring the 24 x 20 picture in a 20 x 12 box puts it at (-2, -4). With 2 clear rows its
    // opaque rows land on form rows -2 to 13 and cover the form's 0 to 11. With 5 they land on 1
    // to 10, so row 0 shows the fill. Moved down by 3, the first picture covers rows 1 to 16 and
    // row 0 is free again.
    struct Case {
        const char* name;
        int clear_rows;
        float y;
        uint32_t top_row, middle;
    };
    // The form is 20x12; the picture centred in a box of the form's size.
    const Case cases[] { { "opaque rows cover the form", 2, 0, 0xFF0080FF, 0xFF0080FF },
        { "clear rows inside the form", 5, 0, 0xFF5AA6FF, 0xFF0080FF },
        { "moved down, the fill shows above", 2, 3, 0xFF5AA6FF, 0xFF0080FF } };
    for (const Case& c : cases) {
        Form form;
        form.set_size({ 20, 12 });
        form.set_fill(0xFF5AA6FF);
        auto* sky = new Image(&form);
        sky->set_bounds({ 0, c.y, 20, 12 });
        sky->set_wrap_mode(WrapMode::Center);
        sky->set_bitmap(sky_with_clear_rows(c.clear_rows));
        sky->set_parent(&form);
        Canvas canvas(20, 12, 0xFF123456);
        form.render(canvas.cr());
        EXPECT_EQ(hex(canvas.at(10, 0)), hex(c.top_row)) << c.name;
        EXPECT_EQ(hex(canvas.at(10, 6)), hex(c.middle)) << c.name;
    }
}

// Gives a test a Form3D with a layer of chosen bounds. set_layer comes last, when the layer
// already has its parent and its box.
class LayerForm : public Form3D {
public:
    Layer3D* make_layer(const RectF& box)
    {
        auto* layer = new Layer3D(this);
        layer->set_parent(this);
        layer->set_bounds(box);
        set_layer(layer);
        return layer;
    }
};

TEST(TreePaint, Form3DShowsItsLayerOnWhiteAndCutsChildrenAtTheLayersEdge)
{
    LayerForm form;
    form.set_size({ 30, 30 });
    Layer3D* layer = form.make_layer({ 0, 0, 20, 20 });
    auto* r = new ui::Rectangle(&form);
    r->set_bounds({ 10, 10, 20, 20 }); // reaches 10 px past the layer
    r->set_fill(solid(0xFFFF0000));
    r->set_stroke(no_stroke());
    r->set_parent(layer);
    // Starts black, so the white found outside the layer must have been painted by the form.
    Canvas canvas(30, 30, claBlack);
    form.render(canvas.cr());
    EXPECT_EQ(hex(canvas.at(15, 15)), "#FFFF0000") << "the child, in layer coordinates";
    // Inside the child's own box but past the layer's edge at 20, so only the cut explains the
    // white.
    EXPECT_EQ(hex(canvas.at(25, 25)), "#FFFFFFFF") << "cut off beyond the layer: the view's white";
    EXPECT_EQ(hex(canvas.at(25, 5)), "#FFFFFFFF");
    EXPECT_EQ(canvas.alpha(5, 5), 255) << "the style background under the children";
    EXPECT_NE(hex(canvas.at(5, 5)), "#FFFF0000");
}

// ---- pixel density ---------------------------------------------------------------

TEST(DensePaint, AtTwiceTheDensityShapesAndPicturesCoverTwiceTheDevicePixels)
{
    Scene scene;
    auto* r = scene.add<ui::Rectangle>({ 0, 0, 10, 10 });
    r->set_fill(solid(claWhite));
    r->set_stroke({ true, claBlack, 2 });
    auto* image = scene.add<Image>({ 10, 0, 3, 3 });
    image->set_wrap_mode(WrapMode::Center);
    image->set_bitmap(coordinate_picture(3, 3));
    // At a scale of 2 the stroke takes device columns 0 to 3 and the fill starts at 4. The picture
    // at x = 10 covers device columns 20 to 25 and rows 0 to 5, which makes 26 and 6 the first
    // ones outside.
    Canvas canvas(30, 20);
    cairo_scale(canvas.cr(), 2, 2);
    canvas.paint(*r);
    canvas.paint(*image);
    EXPECT_EQ(hex(canvas.at(3, 10)), "#FF000000") << "a 2-px stroke is 4 device px";
    EXPECT_EQ(hex(canvas.at(4, 10)), "#FFFFFFFF");
    EXPECT_EQ(canvas.alpha(20, 0), 255) << "the picture's first device pixel";
    EXPECT_EQ(canvas.alpha(25, 5), 255) << "the picture's last device pixel";
    EXPECT_EQ(canvas.alpha(26, 5), 0);
    EXPECT_EQ(canvas.alpha(20, 6), 0);
}

}

// ---- copying opaque pixels ---------------------------------------------------

namespace {

// Makes an opaque picture whose colour depends on x, y and the seed, so that a copy shifted by a
// pixel or a row does not match. The product wraps in 32 bits by design, and the shift leaves the
// low 24 for the colour. The caller destroys the surface.
cairo_surface_t* striped(int w, int h, uint32_t seed)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    auto* d = cairo_image_surface_get_data(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(d + y * cairo_image_surface_get_stride(s))[x] = 0xFF000000u | ((seed + uint32_t(x * 7 + y * 131)) * 2654435761u >> 8);
    cairo_surface_mark_dirty(s);
    return s;
}

// Compares row by row over width x 4 bytes, because the padding up to the stride is not part of
// the picture. The size is read from a, so b must be at least as large, and both need 4 bytes per
// pixel.
bool same_pixels(cairo_surface_t* a, cairo_surface_t* b)
{
    cairo_surface_flush(a), cairo_surface_flush(b);
    for (int y = 0; y < cairo_image_surface_get_height(a); ++y)
        if (std::memcmp(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a),
                cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b), size_t(cairo_image_surface_get_width(a)) * 4))
            return false;
    return true;
}

}

// The copy stands in for cairo's fill of opaque pixels: the same pixels
// wherever the clip and the picture lie, and nothing at all where it cannot
// know the clip or the target exactly.
TEST(CopyOpaque, GivesWhatAFillGivesThroughAnyWholePixelClipAndRefusesTheRest)
{
    struct Case {
        const char* what;
        std::vector<cairo_rectangle_t> clip;
        // ox and oy are the target pixel where the picture's (0, 0) lands; x0 to y1 are a
        // half-open part in the picture's own pixels. Part (4, 2) to (15, 9) at offset (6, 3)
        // writes target columns 10 to 20 and rows 5 to 11.
        int ox, oy, x0, y0, x1, y1;
    };
    const Case cases[] = {
        { "one clip across the picture's edge", { { 5, 4, 20, 10 } }, 10, 8, 0, 0, 20, 12 },
        { "two clips, one outside", { { 0, 0, 14, 30 }, { 30, 20, 10, 10 } }, 6, 3, 0, 0, 20, 12 },
        { "a part of the picture", { { 0, 0, 40, 30 } }, 6, 3, 4, 2, 15, 9 },
        { "hanging off the target's corner", { { 0, 0, 40, 30 } }, -7, 24, 0, 0, 20, 12 },
    };
    cairo_surface_t* picture = striped(20, 12, 99);
    for (const Case& c : cases) {
        // Both targets start from the same seed, so a pixel written outside the clip or the part
        // shows up as a difference.
        cairo_surface_t* by_copy = striped(40, 30, 1);
        cairo_surface_t* by_fill = striped(40, 30, 1);
        for (cairo_surface_t* target : { by_copy, by_fill }) {
            cairo_t* cr = cairo_create(target);
            for (const cairo_rectangle_t& r : c.clip)
                cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            cairo_clip(cr);
            if (target == by_copy) {
                // Returns true even when part of the picture is cut away: at offset (-7, 24) just
                // its columns 7 to 19 and rows 0 to 5 lie on the 40 x 30 target.
                EXPECT_TRUE(ui::copy_opaque(cr, picture, c.ox, c.oy, c.x0, c.y0, c.x1, c.y1)) << c.what;
            } else {
                cairo_set_source_surface(cr, picture, c.ox, c.oy);
                // SOURCE replaces the pixels as a copy does, instead of blending them.
                cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                cairo_rectangle(cr, c.ox + c.x0, c.oy + c.y0, c.x1 - c.x0, c.y1 - c.y0);
                cairo_fill(cr);
            }
            cairo_destroy(cr);
        }
        EXPECT_TRUE(same_pixels(by_copy, by_fill)) << c.what;
        cairo_surface_destroy(by_copy);
        cairo_surface_destroy(by_fill);
    }

    // Each setup leaves the context in one state where the copy has to return false. The turned
    // clip resets the matrix afterwards, so the clip itself is the one thing left that is not
    // upright.
    const std::pair<const char*, std::function<void(cairo_t*)>> refused[] = {
        { "inside a group", [](cairo_t* cr) { cairo_push_group(cr); } },
        { "a clip off whole pixels", [](cairo_t* cr) { cairo_rectangle(cr, 2.5, 2, 10, 10); cairo_clip(cr); } },
        { "a turned clip", [](cairo_t* cr) { cairo_rotate(cr, 0.3); cairo_rectangle(cr, 2, 2, 10, 10); cairo_clip(cr); cairo_identity_matrix(cr); } },
    };
    for (const auto& [what, setup] : refused) {
        cairo_surface_t* target = striped(40, 30, 1);
        cairo_surface_t* before = striped(40, 30, 1);
        cairo_t* cr = cairo_create(target);
        setup(cr);
        EXPECT_FALSE(ui::copy_opaque(cr, picture, 0, 0, 0, 0, 20, 12)) << what;
        // True for the pushed group, which must be popped before the context goes. The popped
        // pattern belongs to the caller and is dropped unpainted, so the target keeps its pixels.
        if (cairo_get_group_target(cr) != target)
            cairo_pattern_destroy(cairo_pop_group(cr));
        cairo_destroy(cr);
        EXPECT_TRUE(same_pixels(target, before)) << what;
        cairo_surface_destroy(target);
        cairo_surface_destroy(before);
    }
    // RGB24 pixels also take 32 bits, but their top byte is unused, so the pixel size alone does
    // not tell the two formats apart.
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
    cairo_t* cr = cairo_create(rgb);
    EXPECT_FALSE(ui::copy_opaque(cr, picture, 0, 0, 0, 0, 20, 12)) << "a target of another format";
    cairo_destroy(cr);
    cairo_surface_destroy(rgb);
    cairo_surface_destroy(picture);
}

namespace {

// Premultiplied pixels of every kind: clear, opaque, and translucent ones
// of many alphas, in runs long and short.
cairo_surface_t* translucent(int w, int h, uint32_t seed)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    auto* d = cairo_image_surface_get_data(s);
    uint32_t state = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            // Of the four kinds 0 is clear and 1 opaque; 2 and 3 both take their alpha from other
            // bits of the state, so about half of the pixels are translucent.
            const uint32_t kind = (state >> 28) % 4;
            const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : (state >> 8) & 0xFF;
            uint32_t p = a << 24;
            // Scales each colour by the alpha, since cairo expects no channel to exceed it: a raw
            // 200 at alpha 128 becomes 200 x 128 / 255 = 100. A clear pixel must be zero
            // throughout.
            for (int c = 0; c < 3; ++c)
                p |= (a ? ((state >> (c * 5)) & 0xFF) * a / 255 : 0) << (c * 8);
            reinterpret_cast<uint32_t*>(d + y * cairo_image_surface_get_stride(s))[x] = p;
        }
    cairo_surface_mark_dirty(s);
    return s;
}

}

// Blending in place of cairo's OVER: the same pixels to the last bit, for
// spans of every length (eight at a time, four, and single ones), through a
// frame's clip read once and through a clip narrowed inside it.
TEST(PaintOver, GivesCairosOverToTheLastBitThroughTheFramesClipAndANarrowerOne)
{
    cairo_surface_t* picture = translucent(37, 23, 7);
    // The widths make the span steps combine: 7 is 4 + 3, 15 is 8 + 4 + 3 and 37 is four eights, a
    // four and a single. The clip cuts them further.
    for (int narrowed = 0; narrowed < 2; ++narrowed)
        for (int width : { 1, 3, 4, 7, 8, 9, 15, 16, 37 }) {
            cairo_surface_t* by_blend = translucent(48, 32, 3);
            cairo_surface_t* by_cairo = translucent(48, 32, 3);
            for (cairo_surface_t* target : { by_blend, by_cairo }) {
                cairo_t* cr = cairo_create(target);
                // The two boxes overlap, so the clip has three bands of rows. At full width the
                // picture, at columns 4 to 40, shows 28 pixels in rows 3 to 14, all 37 in rows 15
                // to 20 and 21 in rows 21 to 25.
                cairo_rectangle(cr, 2, 1, 30, 20);
                cairo_rectangle(cr, 20, 15, 25, 15);
                cairo_clip(cr);
                // Has to run before the narrowing below, so that the clip it reads is wider than
                // the one in force when paint_over is called.
                if (target == by_blend)
                    ui::begin_frame_clip(cr);
                if (narrowed) {
                    cairo_rectangle(cr, 5, 4, 30, 20);
                    cairo_clip(cr);
                }
                if (target == by_blend) {
                    // With a width of 1 the picture fills just column 4, while the narrowed clip
                    // starts at column 5. Nothing is drawn then, and the call must still return
                    // true.
                    EXPECT_TRUE(ui::paint_over(cr, picture, 4, 3, 0, 0, width, 23)) << width;
                } else {
                    // No operator is set, so cairo uses its default, OVER.
                    cairo_set_source_surface(cr, picture, 4, 3);
                    cairo_rectangle(cr, 4, 3, width, 23);
                    cairo_fill(cr);
                }
                // Runs for both targets, though just by_blend's context opened a frame clip, so
                // the call has to accept a context without one.
                ui::end_frame_clip(cr);
                cairo_destroy(cr);
            }
            EXPECT_TRUE(same_pixels(by_blend, by_cairo)) << width << (narrowed ? " px wide, in a narrower clip" : " px wide");
            cairo_surface_destroy(by_blend);
            cairo_surface_destroy(by_cairo);
        }
    cairo_surface_destroy(picture);
}
