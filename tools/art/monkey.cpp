// The player: a plump red cartoon monkey with one bird's wing, facing right.
// All coordinates are frame A's (133 x 110); frame B draws the same body 12
// rows higher with the wing folded, so nothing rises above the head.
#include "art.h"
#include "canvas.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace art {

namespace {

constexpr int kWidth = 133;
constexpr int kHeightRaised = 110;
constexpr int kHeightFolded = 98;
constexpr double kFoldedLift = 12; // frame B's body sits this many rows higher

constexpr Rgb kRed = hex(0xFF0000);
constexpr Rgb kOrangeRed = hex(0xFF2A00);
constexpr Rgb kOrange = hex(0xFF6000);
constexpr Rgb kShade = hex(0xD40000);
constexpr Rgb kOutline = hex(0x9E0000);
constexpr Rgb kFarSide = hex(0xD80A00); // limbs on the far side, a step darker
constexpr Rgb kWhite = hex(0xFFFFFF);
constexpr Rgb kBlack = hex(0x000000);
constexpr Rgb kMouth = hex(0x7A0008);
constexpr Rgb kTongue = hex(0xFF7C9C);
constexpr double kOutlineWidth = 1.4;

struct Point {
    double x, y;
};

struct Circle {
    Point c;
    double r;
};

// The head's outline starts on this row and nothing of the head lies above
// it: frame B's top row is this row of frame A, so the crown keeps its
// outline there. A hair of room keeps the rounded path's outline off the
// row above.
constexpr double kHeadTop = 12.02;
constexpr double kHeadRadius = 28.5;
constexpr Circle kHead { { 96, kHeadTop + kOutlineWidth + kHeadRadius }, kHeadRadius };
constexpr Circle kBody { { 58, 73 }, 27 };
constexpr Circle kEar { { 75, 41 }, 11.5 };
constexpr Circle kEye { { 107, 31 }, 11 };
constexpr Circle kPupil { { 109, 25.5 }, 5.2 };

using PathFn = std::function<void(cairo_t*)>;

void circle_path(cairo_t* cr, const Circle& c)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, c.c.x, c.c.y, c.r, 0, 2 * M_PI);
}

void ellipse_path(cairo_t* cr, Point c, double rx, double ry, double angle_deg = 0)
{
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_rotate(cr, angle_deg * M_PI / 180);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// Fills a shape over a thin dark outline that lies outside it, and optionally
// paints a coloured rim just inside its edge.
void paint_shape(cairo_t* cr, const PathFn& path, cairo_pattern_t* fill, Rgb outline,
    double rim_width = 0, Rgb rim = kRed)
{
    cairo_new_path(cr);
    path(cr);
    set_source(cr, outline);
    cairo_set_line_width(cr, 2 * kOutlineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    path(cr);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    if (rim_width > 0) {
        cairo_save(cr);
        path(cr);
        cairo_clip(cr);
        path(cr);
        set_source(cr, rim);
        cairo_set_line_width(cr, 2 * rim_width);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

// Red lit from the upper left: orange-red where the light falls, red, then a
// deeper red at the far rim.
cairo_pattern_t* red_ball(const Circle& c)
{
    cairo_pattern_t* p = cairo_pattern_create_radial(c.c.x - 0.35 * c.r, c.c.y - 0.4 * c.r, 0.05 * c.r, c.c.x, c.c.y,
        c.r * 1.05);
    add_stop(p, 0, kOrangeRed);
    add_stop(p, 0.55, mix(kOrangeRed, kRed, 0.6));
    add_stop(p, 0.85, kRed);
    add_stop(p, 1, kShade);
    return p;
}

// A soft orange glint.
void highlight(cairo_t* cr, Point c, double rx, double ry, double angle_deg, double alpha)
{
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_rotate(cr, angle_deg * M_PI / 180);
    cairo_scale(cr, rx, ry);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    add_stop(p, 0, kOrange, alpha);
    add_stop(p, 1, kOrange, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// A thin limb: a dark stroke under a narrower coloured one, round ends.
void limb(cairo_t* cr, const PathFn& path, double width, Rgb colour)
{
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_new_path(cr);
    path(cr);
    set_source(cr, kOutline);
    cairo_set_line_width(cr, width + 2 * kOutlineWidth);
    cairo_stroke(cr);
    path(cr);
    set_source(cr, colour);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void blob(cairo_t* cr, Point c, double rx, double ry, double angle_deg, Rgb colour)
{
    cairo_pattern_t* fill = cairo_pattern_create_rgb(colour.r, colour.g, colour.b);
    paint_shape(cr, [&](cairo_t* c2) { ellipse_path(c2, c, rx, ry, angle_deg); }, fill, kOutline);
    cairo_pattern_destroy(fill);
}

// ---- body parts ----

void paint_tail(cairo_t* cr)
{
    limb(cr, [](cairo_t* c) {
        cairo_move_to(c, 36, 86);
        cairo_curve_to(c, 30, 96, 24, 98, 21, 90);
        cairo_curve_to(c, 18, 82, 12, 78, 8, 84);
        // the small loop near the end
        cairo_curve_to(c, 4, 90, 10, 96, 14, 92);
        cairo_curve_to(c, 18, 88, 12, 82, 6, 86);
        // its round end stops a pixel short of the left edge
        cairo_curve_to(c, 5, 87, 4.3, 88.5, 4, 89.5);
    }, 3.2, kRed);
}

void paint_arm(cairo_t* cr, Point shoulder, Point wrist, Rgb colour)
{
    limb(cr, [&](cairo_t* c) {
        cairo_move_to(c, shoulder.x, shoulder.y);
        // a slight rise toward the elbow, then straight out
        cairo_curve_to(c, shoulder.x + 14, shoulder.y - 4, wrist.x - 20, wrist.y - 2, wrist.x, wrist.y);
        // the hand bends down at the wrist
        cairo_curve_to(c, wrist.x + 3, wrist.y, wrist.x + 4.5, wrist.y + 2.5, wrist.x + 4.5, wrist.y + 6);
    }, 2.8, colour);
    blob(cr, { wrist.x + 4.2, wrist.y + 7.5 }, 3.3, 2.5, 75, colour);
}

// The feet end a pixel above the bottom edge.
void paint_leg(cairo_t* cr, Point hip, double dx, Rgb colour)
{
    const Point ankle { hip.x + dx, 103 };
    limb(cr, [&](cairo_t* c) {
        cairo_move_to(c, hip.x, hip.y);
        cairo_curve_to(c, hip.x + dx * 0.3, hip.y + 4, ankle.x - 1, ankle.y - 4, ankle.x, ankle.y);
    }, 3.6, colour);
    blob(cr, { ankle.x + 3, 105 }, 4.6, 2.6, 0, colour);
}

void paint_body(cairo_t* cr)
{
    cairo_pattern_t* fill = red_ball(kBody);
    paint_shape(cr, [](cairo_t* c) { circle_path(c, kBody); }, fill, kOutline);
    cairo_pattern_destroy(fill);

    // the orange belly patch at the lower front
    cairo_save(cr);
    circle_path(cr, kBody);
    cairo_clip(cr);
    const Point belly { kBody.c.x + 13, kBody.c.y + 12 };
    cairo_pattern_t* patch = cairo_pattern_create_radial(belly.x - 2, belly.y - 3, 1, belly.x, belly.y, 15);
    add_stop(patch, 0, mix(kOrange, hex(0xFF9A30), 0.4));
    add_stop(patch, 1, kOrange);
    ellipse_path(cr, belly, 15, 11.5, -35);
    cairo_set_source(cr, patch);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(patch);
    set_source(cr, kOutline, 0.5);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
    highlight(cr, { kBody.c.x - 9, kBody.c.y - 12 }, 11, 6, -30, 0.7);
}

// A lens-shaped feather from `root` in direction `angle_deg` (clockwise from +x).
void feather_path(cairo_t* cr, Point root, double angle_deg, double length, double width)
{
    cairo_save(cr);
    cairo_translate(cr, root.x, root.y);
    cairo_rotate(cr, angle_deg * M_PI / 180);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, length * 0.3, -width * 0.75, length * 0.85, -width * 0.6, length, 0);
    cairo_curve_to(cr, length * 0.85, width * 0.6, length * 0.3, width * 0.75, 0, 0);
    cairo_close_path(cr);
    cairo_restore(cr);
}

struct Feather {
    double angle_deg, length, width;
};

// The red base of the raised wing: along the leading edge, with a scalloped
// row of coverts over the roots of the feathers.
void raised_covert_path(cairo_t* cr)
{
    cairo_move_to(cr, 62, 60);
    cairo_curve_to(cr, 61, 50, 56, 40, 50, 32);
    cairo_curve_to(cr, 45, 32, 42, 36, 44, 40);
    cairo_curve_to(cr, 38, 41, 37, 48, 41, 51);
    cairo_curve_to(cr, 38, 55, 41, 61, 47, 60);
    cairo_curve_to(cr, 47, 65, 53, 68, 57, 66);
    cairo_close_path(cr);
}

void paint_raised_wing(cairo_t* cr)
{
    const Point root { 52, 60 };
    // lowest feather first, so each higher one overlaps the one below
    const Feather feathers[] = {
        // the last one's tip, outline and all, ends inside the top row
        { -172, 34, 15 }, { -157, 42, 17 }, { -142, 50, 18 }, { -127, 57, 19 }, { -112, 63, 19 },
    };
    for (const Feather& f : feathers) {
        const double a = f.angle_deg * M_PI / 180;
        const Point tip { root.x + f.length * std::cos(a), root.y + f.length * std::sin(a) };
        cairo_pattern_t* fill = cairo_pattern_create_linear(root.x, root.y, tip.x, tip.y);
        add_stop(fill, 0, kOrange);
        add_stop(fill, 1, mix(kOrange, hex(0xFFA040), 0.5));
        paint_shape(cr, [&](cairo_t* c) { feather_path(c, root, f.angle_deg, f.length, f.width); }, fill, kOutline,
            1.6, kRed);
        cairo_pattern_destroy(fill);
    }
    const Circle extent { { 50, 48 }, 14 };
    cairo_pattern_t* fill = red_ball(extent);
    paint_shape(cr, raised_covert_path, fill, kOutline);
    cairo_pattern_destroy(fill);
    highlight(cr, { 52, 44 }, 7, 3, -60, 0.6);
}

// The folded wing's outline: a smooth upper edge along the back to the tip
// far back, then rounded feather tips that hang down and back.
constexpr Point kFoldTips[] = { { 9, 86 }, { 19, 94 }, { 32, 97 }, { 46, 96 } };
constexpr Point kFoldNotches[] = { { 23, 81 }, { 35, 85 }, { 48, 86 }, { 61, 83 } };

void folded_wing_path(cairo_t* cr)
{
    cairo_move_to(cr, 70, 60);
    cairo_curve_to(cr, 62, 47, 42, 47, 32, 57);
    cairo_curve_to(cr, 24, 65, 16, 76, kFoldTips[0].x, kFoldTips[0].y);
    for (int i = 0; i < 4; ++i) {
        const Point t = kFoldTips[i], n = kFoldNotches[i];
        if (i > 0) {
            const Point prev = kFoldNotches[i - 1];
            cairo_curve_to(cr, prev.x - 1, prev.y + 5, t.x + 2, t.y - 1, t.x, t.y);
        }
        cairo_curve_to(cr, t.x + 5, t.y + 2, n.x, n.y + 5, n.x, n.y);
    }
    cairo_curve_to(cr, 66, 82, 70, 78, 70, 72);
    cairo_close_path(cr);
}

void paint_folded_wing(cairo_t* cr)
{
    const Circle extent { { 44, 66 }, 30 };
    cairo_pattern_t* fill = red_ball(extent);
    paint_shape(cr, folded_wing_path, fill, kOutline);
    cairo_pattern_destroy(fill);

    // feather lines running up from each notch between the tips
    cairo_save(cr);
    folded_wing_path(cr);
    cairo_clip(cr);
    for (const Point& n : kFoldNotches) {
        cairo_move_to(cr, n.x, n.y);
        cairo_curve_to(cr, n.x + 1, n.y - 6, n.x + 4, n.y - 12, n.x + 9, n.y - 17);
    }
    // a row of coverts across the middle
    cairo_move_to(cr, 27, 68);
    cairo_curve_to(cr, 31, 75, 38, 75, 40, 68);
    cairo_curve_to(cr, 44, 75, 51, 75, 53, 67);
    cairo_curve_to(cr, 57, 73, 64, 72, 67, 64);
    set_source(cr, kOutline, 0.85);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_restore(cr);
    highlight(cr, { 48, 56 }, 12, 4, -25, 0.65);
}

void paint_head(cairo_t* cr)
{
    cairo_pattern_t* fill = red_ball(kHead);
    paint_shape(cr, [](cairo_t* c) { circle_path(c, kHead); }, fill, kOutline);
    cairo_pattern_destroy(fill);
    highlight(cr, { kHead.c.x - 6, kHead.c.y - 18 }, 12, 6, -15, 0.75);
}

void paint_ear(cairo_t* cr)
{
    cairo_pattern_t* fill = red_ball(kEar);
    paint_shape(cr, [](cairo_t* c) { circle_path(c, kEar); }, fill, kOutline);
    cairo_pattern_destroy(fill);
    const Point inner { kEar.c.x + 1, kEar.c.y + 1 };
    cairo_pattern_t* glow = cairo_pattern_create_radial(inner.x - 1, inner.y - 1, 0.5, inner.x, inner.y, 7);
    add_stop(glow, 0, mix(kOrange, hex(0xFFA040), 0.5));
    add_stop(glow, 1, kOrange);
    ellipse_path(cr, inner, 6.5, 7.5, 20);
    cairo_set_source(cr, glow);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(glow);
    set_source(cr, kOutline, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void paint_eye(cairo_t* cr)
{
    cairo_pattern_t* white = cairo_pattern_create_radial(kEye.c.x - 3, kEye.c.y - 3, 1, kEye.c.x, kEye.c.y, kEye.r);
    add_stop(white, 0, kWhite);
    add_stop(white, 0.8, kWhite);
    add_stop(white, 1, hex(0xE8E4E4));
    paint_shape(cr, [](cairo_t* c) { circle_path(c, kEye); }, white, kBlack);
    cairo_pattern_destroy(white);
    circle_path(cr, kPupil);
    set_source(cr, kBlack);
    cairo_fill(cr);
    circle_path(cr, { { kPupil.c.x - 1.8, kPupil.c.y - 1.8 }, 1.6 });
    set_source(cr, kWhite);
    cairo_fill(cr);
}

void mouth_path(cairo_t* cr)
{
    cairo_move_to(cr, 99, 52);
    cairo_curve_to(cr, 106, 50.5, 116, 49, 124, 46.5);
    cairo_curve_to(cr, 125, 55, 121, 64, 113, 64.5);
    cairo_curve_to(cr, 106, 65, 100, 59, 99, 52);
    cairo_close_path(cr);
}

void paint_mouth(cairo_t* cr)
{
    cairo_pattern_t* inside = cairo_pattern_create_rgb(kMouth.r, kMouth.g, kMouth.b);
    paint_shape(cr, mouth_path, inside, kBlack);
    cairo_pattern_destroy(inside);
    cairo_save(cr);
    mouth_path(cr);
    cairo_clip(cr);
    ellipse_path(cr, { 113, 63 }, 8, 5, -5);
    set_source(cr, kTongue);
    cairo_fill(cr);
    cairo_restore(cr);
}

void draw_monkey(cairo_t* cr, WingPose pose)
{
    if (pose == WingPose::Folded)
        cairo_translate(cr, 0, -kFoldedLift);
    paint_tail(cr);
    // The hands end a pixel short of the right edge.
    paint_arm(cr, { 82, 71 }, { 123.6, 68 }, kFarSide);
    paint_leg(cr, { 68, 95 }, 6, kFarSide);
    paint_body(cr);
    paint_leg(cr, { 55, 97 }, -1, kRed);
    if (pose == WingPose::Folded)
        paint_folded_wing(cr);
    else
        paint_raised_wing(cr);
    paint_head(cr);
    paint_ear(cr);
    paint_eye(cr);
    paint_mouth(cr);
    paint_arm(cr, { 78, 81 }, { 123.6, 79 }, kRed);
}

// Drawn from the paths again at the smaller scale rather than resampled, and
// clipped to frame A's scaled box so the margins stay fully transparent.
cairo_surface_t* fitted(int size, double top)
{
    const double scale = double(size) / kWidth;
    cairo_surface_t* s = new_image(size, size);
    cairo_t* cr = cairo_create(s);
    cairo_rectangle(cr, 0, top, size, std::floor(kHeightRaised * scale));
    cairo_clip(cr);
    cairo_translate(cr, 0, top);
    cairo_scale(cr, scale, scale);
    cairo_rectangle(cr, 0, 0, kWidth, kHeightRaised);
    cairo_clip(cr);
    draw_monkey(cr, WingPose::Raised);
    cairo_destroy(cr);
    return s;
}

// Every part ends inside the picture, so none is cut off by its edges.
bool fits(WingPose pose, int h)
{
    cairo_surface_t* r = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(r);
    draw_monkey(cr, pose);
    cairo_destroy(cr);
    double x = 0, y = 0, w = 0, ink_h = 0;
    cairo_recording_surface_ink_extents(r, &x, &y, &w, &ink_h);
    cairo_surface_destroy(r);
    const bool inside = x >= 0 && y >= 0 && x + w <= kWidth && y + ink_h <= h;
    if (!inside)
        std::fprintf(stderr, "skl_art: the monkey reaches (%g, %g) to (%g, %g), outside its %d x %d picture\n", x, y,
            x + w, y + ink_h, kWidth, h);
    return inside;
}

}

cairo_surface_t* make_monkey(WingPose pose)
{
    const int h = pose == WingPose::Raised ? kHeightRaised : kHeightFolded;
    if (!fits(pose, h))
        return cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
    cairo_surface_t* s = new_image(kWidth, h);
    cairo_t* cr = cairo_create(s);
    draw_monkey(cr, pose);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* make_monkey_square()
{
    constexpr int kSize = 75;
    constexpr int kTop = 6; // 75/133 of 110 rows is 62, centred in 75
    return fitted(kSize, kTop);
}

cairo_surface_t* make_icon(int size)
{
    const double scaled_height = kHeightRaised * double(size) / kWidth;
    return fitted(size, std::round((size - scaled_height) / 2));
}

}
