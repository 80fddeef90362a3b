// The landscape behind everything: sky, cloud streaks, steep rounded hills, a
// small town at their feet, a band of ball bushes and a pale blue floor.
// Only the middle 384 x 567 (columns 282 to 665, rows 74 to 640) is normally
// in view, so the composition centres there.
#include "art.h"
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace art {

namespace {

constexpr int kWidth = 949;
constexpr int kHeight = 716;
constexpr int kFirstRow = 14;  // rows above and below the picture are transparent
constexpr int kLastRow = 700;
constexpr double kViewCentre = 474;

constexpr Rgb kSkyTop = hex(0x5DA4FF);
constexpr Rgb kSkyMid = hex(0x7CBEFB);
constexpr Rgb kSkyLow = hex(0xBAE9F9);
constexpr double kSkyMidRow = 150;
// The gradient ends here; below this row the sky keeps its last colour, because cairo extends a
// gradient's end stops by default.
constexpr double kSkyLowRow = 375;

constexpr double kCloudTop = 140;
constexpr double kCloudBottom = 290;

constexpr Rgb kHillLight = hex(0x74913D);
constexpr Rgb kHillDark = hex(0x698339);
constexpr Rgb kHillOutline = hex(0x4E6429);
// Must stay below the centre row of the back bushes (466), whose solid fill hides the flat foot of
// the hills. The same goes for kTownBottom.
constexpr double kHillBase = 470;

constexpr double kTownTop = 370; // the chimney tops
constexpr double kTownBottom = 480;

constexpr Rgb kBushBack = hex(0x6C9924);
constexpr Rgb kBushMid = hex(0x74A724);
constexpr Rgb kBushFront = hex(0x84BB2C);
constexpr Rgb kBushOutline = hex(0x4A7414);
constexpr double kBushBottom = 575;

constexpr Rgb kFloor = hex(0xABE5F9);

void paint_sky(cairo_t* cr)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, kFirstRow, 0, kSkyLowRow);
    const double span = kSkyLowRow - kFirstRow;
    add_stop(p, 0, kSkyTop);
    // Stops are fractions of the span: (150 - 14) / (375 - 14) puts the middle colour at about
    // 0.38.
    add_stop(p, (kSkyMidRow - kFirstRow) / span, kSkyMid);
    add_stop(p, 1, kSkyLow);
    cairo_set_source(cr, p);
    // kLastRow is itself painted, hence the + 1: rows 14 to 700 are 687 rows.
    cairo_rectangle(cr, 0, kFirstRow, kWidth, kLastRow - kFirstRow + 1);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// One soft, flattened puff of white.
void cloud_puff(cairo_t* cr, double x, double y, double rx, double ry, double alpha)
{
    cairo_save(cr);
    // Scaling the axes turns the unit circle and its gradient into an ellipse of radii rx and ry,
    // so both fade out together at the rim.
    cairo_translate(cr, x, y);
    cairo_scale(cr, rx, ry);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    add_stop(p, 0, hex(0xFFFFFF), alpha);
    add_stop(p, 0.55, hex(0xFFFFFF), alpha * 0.6);
    add_stop(p, 1, hex(0xFFFFFF), 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// Broad streaks that sweep across the whole width, each a chain of puffs
// along a gently sloping line: a wide faint body and a brighter core.
void paint_clouds(cairo_t* cr)
{
    struct Streak {
        double y_left, y_right, thickness, alpha;
    };
    const Streak streaks[] = {
        { 152, 166, 16, 0.45 }, { 200, 178, 22, 0.5 }, { 222, 240, 18, 0.42 },
        { 266, 250, 20, 0.45 }, { 284, 282, 12, 0.35 },
    };
    // A fixed seed gives the same clouds on each run. The draws are taken in sequence, so adding,
    // dropping or reordering one changes everything painted after it here.
    Random rnd(7);
    for (const Streak& s : streaks) {
        const double phase = rnd.range(0, 6);
        // Starts and ends 60 pixels outside the picture, so that the chain doesn't visibly begin
        // or stop at an edge.
        for (double x = -60; x < kWidth + 60; x += rnd.range(22, 40)) {
            const double t = x / kWidth;
            double y = s.y_left + (s.y_right - s.y_left) * t + 5 * std::sin(x / 61.0 + phase);
            // Varies between 0.1 and 1 along the streak, thickening and thinning it; the core's
            // opacity follows it too.
            const double swell = 0.55 + 0.45 * std::sin(x / 113.0 + phase * 2);
            const double ry = s.thickness * swell + rnd.range(3, 6);
            // keep the visible part of each puff within the cloud rows
            y = std::clamp(y, kCloudTop + 0.8 * ry, kCloudBottom - 0.8 * ry);
            const double rx = rnd.range(60, 95);
            const double alpha = s.alpha * rnd.range(0.6, 1.0);
            cloud_puff(cr, x, y, rx, ry, alpha);
            const double core_x = x + rnd.range(-10, 10);
            const double core_rx = rnd.range(30, 50);
            cloud_puff(cr, core_x, y - ry * 0.2, core_rx, ry * 0.45, s.alpha * swell * 0.8);
        }
    }
}

// cx and half_base place the foot on kHillBase, top is the row of the summit, and half_cap is half
// the width at the shoulders, where the flanks meet the rounded cap.
struct Hill {
    double cx, top, half_base, half_cap;
    double lean = 0; // how far the cap sits right of the base's centre
};

// Leaves a closed path for the caller to fill, clip or stroke: left flank, two halves of the cap,
// right flank. Control points directly above and below each shoulder, and level with the summit,
// make the curves join without a corner. For the middle hill (474, 185, 120, 62, -4) the foot runs
// from 354 to 594, the summit is at 470 and the shoulders are at row 243.9.
void hill_path(cairo_t* cr, const Hill& h)
{
    const double height = kHillBase - h.top;
    const double cap = h.half_cap * 0.95; // height of the rounded cap
    const double shoulder = h.top + cap;
    const double c = h.cx + h.lean;
    cairo_move_to(cr, h.cx - h.half_base, kHillBase);
    cairo_curve_to(cr, c - h.half_cap * 1.15, kHillBase - 0.25 * height, c - h.half_cap, shoulder + 0.35 * height,
        c - h.half_cap, shoulder);
    cairo_curve_to(cr, c - h.half_cap, h.top + cap * 0.35, c - h.half_cap * 0.55, h.top, c, h.top);
    cairo_curve_to(cr, c + h.half_cap * 0.55, h.top, c + h.half_cap, h.top + cap * 0.35, c + h.half_cap, shoulder);
    cairo_curve_to(cr, c + h.half_cap, shoulder + 0.35 * height, c + h.half_cap * 1.15, kHillBase - 0.25 * height,
        h.cx + h.half_base, kHillBase);
    cairo_close_path(cr);
}

// Soft furrows running down the steep flanks.
void paint_furrows(cairo_t* cr, const Hill& h, Rgb colour)
{
    const double c = h.cx + h.lean;
    // Fractions of half_cap from the summit's column. The sign also steers the bends below, so
    // furrows left of the summit spread left and the others right.
    const double offsets[] = { -0.45, 0.2, 0.6 };
    for (double o : offsets) {
        const double x = c + o * h.half_cap;
        const double y = h.top + h.half_cap * (0.5 + std::abs(o) * 0.5);
        cairo_move_to(cr, x, y);
        cairo_curve_to(cr, x + o * 6, y + 40, x + o * 20, kHillBase - 80, x + o * h.half_base * 0.5, kHillBase);
    }
    set_source(cr, colour, 0.12);
    cairo_set_line_width(cr, 7);
    // Keeps the path, so that the narrower, stronger line runs down the middle of the wide faint
    // one.
    cairo_stroke_preserve(cr);
    set_source(cr, colour, 0.18);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// Lit from the upper left: lighter olive on the left flank, darker on the right.
void paint_hill(cairo_t* cr, const Hill& h, double haze)
{
    // A haze of 0 leaves the colours alone; towards 1 they fade into the low sky, which makes the
    // back hills look farther away.
    const Rgb light = mix(kHillLight, kSkyLow, haze);
    const Rgb dark = mix(kHillDark, kSkyLow, haze);
    hill_path(cr, h);
    cairo_pattern_t* p = cairo_pattern_create_linear(h.cx - h.half_cap, 0, h.cx + h.half_cap, 0);
    add_stop(p, 0, mix(light, hex(0xFFFFFF), 0.08));
    add_stop(p, 0.45, light);
    add_stop(p, 1, dark);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);

    // a soft shade down the right flank gives the hill its roundness
    cairo_save(cr);
    // The clip keeps the shade and the furrows inside the hill, and preserving the path lets the
    // next fill use it again.
    cairo_clip_preserve(cr);
    cairo_pattern_t* shade = cairo_pattern_create_radial(h.cx - h.half_cap * 0.4, h.top + h.half_cap * 0.6,
        h.half_cap * 0.3, h.cx - h.half_cap * 0.4, h.top + h.half_cap * 0.6, h.half_cap * 2.2);
    add_stop(shade, 0, hex(0xFFFFFF), 0.10);
    add_stop(shade, 0.5, hex(0xFFFFFF), 0);
    add_stop(shade, 1, hex(0x2E3C14), 0.25);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    // The hill's path is still current here, so the furrow strokes also run along the inside of
    // its edge.
    paint_furrows(cr, h, mix(kHillOutline, kSkyLow, haze));
    cairo_restore(cr);

    // The last furrow stroke emptied the path, and cairo's save and restore don't cover paths, so
    // it is built again. Stroking after the restore matters: under the clip the outer half of the
    // line would be cut off.
    hill_path(cr, h);
    set_source(cr, mix(kHillOutline, kSkyLow, haze));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void paint_hills(cairo_t* cr)
{
    const Hill back[] = {
        { 40, 300, 90, 48, 6 }, { 250, 262, 95, 50, -8 }, { 395, 238, 80, 40, 6 }, { 572, 226, 90, 44, -6 },
        { 720, 256, 90, 50, 8 }, { 900, 290, 95, 52, -4 },
    };
    // Back hills go first so that the front ones overlap them.
    for (const Hill& h : back)
        paint_hill(cr, h, 0.35);
    const Hill front[] = {
        { 120, 330, 95, 48, -6 }, { 320, 288, 90, 44, 8 }, { kViewCentre, 185, 120, 62, -4 },
        { 644, 272, 95, 48, -8 }, { 820, 318, 95, 50, 6 },
    };
    for (const Hill& h : front)
        paint_hill(cr, h, 0);
}

struct Building {
    double x, top, width;
    Rgb wall;
    bool chimney;
};

void paint_windows(cairo_t* cr, const Building& b, double bottom)
{
    const Rgb pane = mix(b.wall, hex(0x3D4660), 0.55);
    // Panes of 4 x 5 on a 7 x 9 grid, as many as fit with 3 pixels left free on the right: a wall
    // 20 wide gets two columns, one 38 wide gets four.
    for (double y = b.top + 6; y + 5 < bottom; y += 9)
        for (double x = b.x + 4; x + 4 <= b.x + b.width - 3; x += 7) {
            cairo_rectangle(cr, x, y, 4, 5);
            set_source(cr, pane);
            cairo_fill(cr);
        }
}

void paint_building(cairo_t* cr, const Building& b, double bottom)
{
    const Rgb outline = mix(b.wall, hex(0x202020), 0.5);
    if (b.chimney) {
        const double cx = b.x + b.width * 0.7;
        // Reaches one pixel below the top of the wall, which is painted afterwards and covers the
        // foot. With the wall's top at 388 the chimney is 19 high. Tops must stay below kTownTop
        // on the picture, or the height would turn negative.
        cairo_rectangle(cr, cx, kTownTop, 4, b.top - kTownTop + 1);
        set_source(cr, mix(b.wall, hex(0x505050), 0.35));
        cairo_fill_preserve(cr);
        set_source(cr, outline);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    cairo_rectangle(cr, b.x, b.top, b.width, bottom - b.top);
    cairo_pattern_t* p = cairo_pattern_create_linear(b.x, 0, b.x + b.width, 0);
    add_stop(p, 0, mix(b.wall, hex(0xFFFFFF), 0.15));
    add_stop(p, 1, mix(b.wall, hex(0x000000), 0.12));
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    set_source(cr, outline);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    // a darker roof edge
    cairo_rectangle(cr, b.x - 1, b.top - 2, b.width + 2, 3);
    set_source(cr, mix(b.wall, hex(0x303030), 0.4));
    cairo_fill(cr);
    paint_windows(cr, b, bottom);
}

void paint_town(cairo_t* cr)
{
    const Rgb walls[] = { hex(0xE4D3A6), hex(0xBFA9D6), hex(0xAEB3BC), hex(0xD9C79A), hex(0xC9B8DE) };
    Random rnd(23);
    // a back row of taller blocks, then a front row of lower ones
    for (int row = 0; row < 2; ++row) {
        double x = row == 0 ? -8 : 4;
        while (x < kWidth) {
            Building b;
            b.width = rnd.range(20, 38);
            b.x = x;
            b.top = row == 0 ? rnd.range(388, 420) : rnd.range(418, 440);
            // Cutting a draw between 0 and 5 down to an integer picks one of the five walls; the
            // bound has to follow the size of the array.
            b.wall = walls[int(rnd.range(0, 5))];
            b.chimney = rnd.next() < (row == 0 ? 0.3 : 0.15);
            paint_building(cr, b, kTownBottom);
            x += b.width + rnd.range(row == 0 ? 4 : 10, row == 0 ? 22 : 30);
        }
    }
}

void bush_ball(cairo_t* cr, double x, double y, double r, Rgb colour)
{
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    // The small bright circle lies wholly inside the ball: its centre is about 0.53 r off and its
    // radius 0.1 r. That lets the gradient cover the whole disc.
    cairo_pattern_t* p = cairo_pattern_create_radial(x - r * 0.35, y - r * 0.4, r * 0.1, x, y, r);
    add_stop(p, 0, mix(colour, hex(0xF4FF9A), 0.35));
    add_stop(p, 0.6, colour);
    add_stop(p, 1, mix(colour, hex(0x1F3A00), 0.25));
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    set_source(cr, kBushOutline);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // a glint on the upper left
    cairo_arc(cr, x, y, r * 0.72, M_PI * 1.08, M_PI * 1.38);
    set_source(cr, hex(0xF4FF9A), 0.45);
    cairo_set_line_width(cr, r * 0.12);
    // Stays set on the context until paint_bushes restores it.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

// One row of bushes: balls side by side, the gaps below them filled in. Each
// ball takes the row's green or, now and then, a neighbouring one.
void bush_row(cairo_t* cr, Random& rnd, double centre_row, double r_lo, double r_hi, Rgb colour, Rgb other)
{
    // Fills down to the floor, not just to the next row, so no hill or town shows between the
    // balls; the later rows paint over the surplus.
    cairo_rectangle(cr, 0, centre_row, kWidth, kBushBottom - centre_row);
    set_source(cr, mix(colour, hex(0x1F3A00), 0.2));
    cairo_fill(cr);
    for (double x = rnd.range(-30, 0); x < kWidth + 30;) {
        const double r = rnd.range(r_lo, r_hi);
        const double y = centre_row + rnd.range(-5, 5);
        bush_ball(cr, x, y, r, rnd.next() < 0.25 ? other : colour);
        // Less than two radii, so neighbours overlap. With radii of 28 to 36 a step is at most 54,
        // while two touching balls would be at least 64 apart.
        x += r * rnd.range(1.1, 1.5);
    }
}

void paint_bushes(cairo_t* cr)
{
    Random rnd(41);
    cairo_save(cr);
    // Front balls can reach row 586 (545 + 5 + 36); the clip cuts them off level where the floor
    // begins.
    cairo_rectangle(cr, 0, 0, kWidth, kBushBottom);
    cairo_clip(cr);
    bush_row(cr, rnd, 466, 30, 38, kBushBack, kBushMid);
    bush_row(cr, rnd, 505, 28, 36, kBushMid, kBushBack);
    bush_row(cr, rnd, 545, 28, 36, kBushFront, kBushMid);
    cairo_restore(cr);
}

void paint_floor(cairo_t* cr)
{
    cairo_rectangle(cr, 0, kBushBottom, kWidth, kLastRow + 1 - kBushBottom);
    set_source(cr, kFloor);
    cairo_fill(cr);
}

}

// Paints from the farthest layer to the nearest, each covering the feet of those before it, so the
// order of the calls matters. The caller owns the returned surface.
cairo_surface_t* make_background()
{
    cairo_surface_t* s = new_image(kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    paint_sky(cr);
    paint_clouds(cr);
    paint_hills(cr);
    paint_town(cr);
    paint_bushes(cr);
    paint_floor(cr);
    cairo_destroy(cr);
    // Both ends are included: rows 0 to 13 here, 701 to 715 next.
    clear_rows(s, 0, kFirstRow - 1);
    clear_rows(s, kLastRow + 1, kHeight - 1);
    return s;
}

}
