#include "ui/paint/paint.h"
#include "ui/paint/per_thread.h"
#include "ui/tree/controls.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace ui {

namespace detail {
// Whether cached gradient rectangles are composited whole; for tests only.
bool g_gradient_rect_over = false;
}

namespace {

void set_source_color(cairo_t* cr, Color c)
{
    cairo_set_source_rgba(cr, color_r(c), color_g(c), color_b(c), color_a(c));
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// A segment of the ellipse of radii rx x ry about (cx, cy), appended to the
// current path. Built in a scaled space and stroked after the scale is gone,
// so the line keeps an even width.
void ellipse_arc(cairo_t* cr, double cx, double cy, double rx, double ry, double a0, double a1)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (a1 >= a0)
        cairo_arc(cr, 0, 0, 1, a0, a1);
    else
        cairo_arc_negative(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
}

void rounded_rect_path(cairo_t* cr, const RectF& r, double rx, double ry)
{
    rx = std::min<double>(rx, r.width / 2);
    ry = std::min<double>(ry, r.height / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        return;
    }
    const double pi = std::numbers::pi;
    const double left = r.x, top = r.y, right = r.right(), bottom = r.bottom();
    cairo_new_sub_path(cr);
    ellipse_arc(cr, right - rx, top + ry, rx, ry, -pi / 2, 0);
    ellipse_arc(cr, right - rx, bottom - ry, rx, ry, 0, pi / 2);
    ellipse_arc(cr, left + rx, bottom - ry, rx, ry, pi / 2, pi);
    ellipse_arc(cr, left + rx, top + ry, rx, ry, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

// Fill (if any) then stroke (if any) of the current path; clears it.
void fill_and_stroke(cairo_t* cr, const Brush& fill, const Stroke& stroke, double w, double h)
{
    if (fill.kind != Brush::Kind::None) {
        fill.apply(cr, w, h);
        cairo_fill_preserve(cr);
    }
    if (stroke.enabled && stroke.thickness > 0) {
        set_source_color(cr, stroke.color);
        cairo_set_line_width(cr, stroke.thickness);
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
}

}

void Brush::apply(cairo_t* cr, double w, double h) const
{
    switch (kind) {
    case Kind::None:
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        return;
    case Kind::Solid:
        set_source_color(cr, color);
        return;
    case Kind::Linear:
        break;
    }
    if (stops.empty()) {
        set_source_color(cr, color);
        return;
    }
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x * w, start.y * h, stop.x * w, stop.y * h);
    std::vector<GradientStop> sorted = stops;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
    for (const GradientStop& s : sorted) {
        cairo_pattern_add_color_stop_rgba(p, std::clamp(s.offset, 0.0f, 1.0f),
            color_r(s.color), color_g(s.color), color_b(s.color), color_a(s.color));
    }
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

RectF Shape::stroke_box() const
{
    float half = m_stroke.enabled ? m_stroke.thickness / 2 : 0;
    return { half, half, std::max(0.0f, width() - 2 * half), std::max(0.0f, height() - 2 * half) };
}

namespace {

// Gradient rectangles (every pipe is a copy of one template) drawn once per
// size, look and device transform and copied after: pixman works a linear
// gradient out in floating point for every pixel, about three times the
// cost of copying the result.
class GradientRectCache {
public:
    struct Key {
        float w, h, rx, ry;
        Brush fill;
        Stroke stroke;
        double xx, yx, xy, yy; // the device transform less its translation
        bool operator==(const Key& o) const
        {
            return w == o.w && h == o.h && rx == o.rx && ry == o.ry && fill == o.fill && stroke.enabled == o.stroke.enabled
                && stroke.color == o.stroke.color && stroke.thickness == o.stroke.thickness && xx == o.xx && yx == o.yx && xy == o.xy
                && yy == o.yy;
        }
    };
    ~GradientRectCache()
    {
        for (Entry& e : m_entries)
            cairo_surface_destroy(e.surface);
    }
    // A rectangle of the drawing whose pixels are all opaque; empty if none.
    struct Core {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // The drawing and where its top-left lies relative to the box's origin
    // in device space.
    cairo_surface_t* get(const Key& key, const RectF& inner, int& dx, int& dy, Core& core)
    {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].key == key) {
                std::rotate(m_entries.begin(), m_entries.begin() + std::ptrdiff_t(i), m_entries.begin() + std::ptrdiff_t(i) + 1);
                dx = m_entries.front().dx, dy = m_entries.front().dy;
                core = m_entries.front().core;
                return m_entries.front().surface;
            }
        if (m_entries.size() == kMaxEntries) {
            cairo_surface_destroy(m_entries.back().surface);
            m_entries.pop_back();
        }
        // The box's corners in device space, origin at the box's.
        double minx = 1e30, miny = 1e30, maxx = -1e30, maxy = -1e30;
        for (auto [x, y] : { std::pair { 0.0, 0.0 }, { key.w, 0.0 }, { 0.0, key.h }, { key.w, key.h } }) {
            const double px = key.xx * x + key.xy * y, py = key.yx * x + key.yy * y;
            minx = std::min(minx, px), maxx = std::max(maxx, px);
            miny = std::min(miny, py), maxy = std::max(maxy, py);
        }
        dx = int(std::floor(minx)), dy = int(std::floor(miny));
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(maxx)) - dx, int(std::ceil(maxy)) - dy);
        cairo_t* cr = cairo_create(s);
        cairo_matrix_t m;
        cairo_matrix_init(&m, key.xx, key.yx, key.xy, key.yy, -dx, -dy);
        cairo_set_matrix(cr, &m);
        rounded_rect_path(cr, inner, key.rx, key.ry);
        fill_and_stroke(cr, key.fill, key.stroke, key.w, key.h);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        core = opaque_core(s);
        m_entries.insert(m_entries.begin(), { key, s, dx, dy, core });
        return s;
    }

private:
    static constexpr size_t kMaxEntries = 16;
    struct Entry {
        Key key;
        cairo_surface_t* surface;
        int dx, dy;
        Core core;
    };
    std::vector<Entry> m_entries;

    // The opaque run through the middle row, grown up and down while every
    // row keeps it opaque: for a filled box, all but its rims.
    static Core opaque_core(cairo_surface_t* s)
    {
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const auto opaque = [&](int x, int y) {
            return (reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x] >> 24) == 0xFF;
        };
        Core c;
        if (w <= 0 || h <= 0)
            return c;
        const int mid_y = h / 2, mid_x = w / 2;
        if (!opaque(mid_x, mid_y))
            return c;
        c.x0 = mid_x, c.x1 = mid_x + 1;
        while (c.x0 > 0 && opaque(c.x0 - 1, mid_y))
            --c.x0;
        while (c.x1 < w && opaque(c.x1, mid_y))
            ++c.x1;
        const auto row_opaque = [&](int y) {
            for (int x = c.x0; x < c.x1; ++x)
                if (!opaque(x, y))
                    return false;
            return true;
        };
        c.y0 = mid_y, c.y1 = mid_y + 1;
        while (c.y0 > 0 && row_opaque(c.y0 - 1))
            --c.y0;
        while (c.y1 < h && row_opaque(c.y1))
            ++c.y1;
        return c;
    }
};

bool is_whole(double v) { return v == std::floor(v); }

// One opaque colour, unturned under `m`.
bool plain_opaque_box(const Rectangle& box, const cairo_matrix_t& m)
{
    return box.one_opaque_colour() && m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
}

// Where `r`, in the box's space, lands under `m`, which neither turns nor mirrors.
RectF device_box(const cairo_matrix_t& m, const RectF& r)
{
    return { float(m.x0 + m.xx * r.x), float(m.y0 + m.yy * r.y), float(m.xx * r.width), float(m.yy * r.height) };
}

// Whole quarter turns at any scale, on whole device pixels: the copy lands
// exactly where drawing would.
bool gradient_box_path(const Brush& fill, const cairo_matrix_t& m)
{
    const bool square = (m.xy == 0 && m.yx == 0) || (m.xx == 0 && m.yy == 0);
    return fill.kind == Brush::Kind::Linear && !fill.stops.empty() && square && is_whole(m.x0) && is_whole(m.y0);
}

// The rectangle's kept drawing under `m`, made on first use: what painting
// copies and what a frame's covers are read from.
cairo_surface_t* kept_drawing(const Rectangle& box, const cairo_matrix_t& m, const RectF& inner, int& dx, int& dy,
    GradientRectCache::Core& core)
{
    return per_thread<GradientRectCache>().get({ box.width(), box.height(), box.x_radius(), box.y_radius(), box.fill(),
                                                   box.stroke(), m.xx, m.yx, m.xy, m.yy },
        inner, dx, dy, core);
}

}

bool Rectangle::keeps_drawing(const cairo_matrix_t& m) const
{
    return gradient_box_path(m_fill, m);
}

RectF Rectangle::opaque_cover(const cairo_matrix_t& m) const
{
    const RectF r = stroke_box();
    if (r.width <= 0 || r.height <= 0)
        return {};
    // One opaque colour filling square corners, unturned: its box, which
    // counts where it lies on whole pixels.
    if (plain_opaque_box(*this, m))
        return device_box(m, r);
    if (!gradient_box_path(m_fill, m))
        return {};
    int dx = 0, dy = 0;
    GradientRectCache::Core core;
    kept_drawing(*this, m, r, dx, dy, core);
    if (core.x1 <= core.x0 || core.y1 <= core.y0)
        return {};
    // Where paint copies the core: the drawing's corner on the pixel nearest.
    const double x = std::lround(m.x0 + dx) + core.x0, y = std::lround(m.y0 + dy) + core.y0;
    return { float(x), float(y), float(core.x1 - core.x0), float(core.y1 - core.y0) };
}

void Rectangle::paint(cairo_t* cr) const
{
    RectF r = stroke_box();
    if (r.width <= 0 || r.height <= 0)
        return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Opaque pixels of one colour, in place: cairo spends more setting a
    // fill up than doing it.
    if (plain_opaque_box(*this, m) && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER) {
        const RectF box = device_box(m, r);
        if (on_whole_units(box)
            && fill_opaque(cr, m_fill.color, int(box.x), int(box.y), int(box.right()), int(box.bottom())))
            return;
    }
    if (gradient_box_path(m_fill, m) && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER) {
        int dx = 0, dy = 0;
        GradientRectCache::Core core;
        cairo_surface_t* drawn = kept_drawing(*this, m, r, dx, dy, core);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        const double ox = m.x0 + dx, oy = m.y0 + dy;
        cairo_set_source_surface(cr, drawn, ox, oy);
        if (core.x1 <= core.x0 || detail::g_gradient_rect_over) {
            cairo_paint(cr);
        } else {
            // Opaque pixels over anything are themselves: the core is copied
            // (about half the cost of compositing it), only the rims composited.
            // Like a picture's opaque rows, this relies on the painters' clips
            // lying on whole device pixels.
            const int w = cairo_image_surface_get_width(drawn), h = cairo_image_surface_get_height(drawn);
            const int x = int(std::lround(ox)), y = int(std::lround(oy));
            if (!copy_opaque(cr, drawn, x, y, core.x0, core.y0, core.x1, core.y1)) {
                cairo_rectangle(cr, ox + core.x0, oy + core.y0, core.x1 - core.x0, core.y1 - core.y0);
                cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                cairo_fill(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            }
            // The rims: the target and the clip are the same for all four
            // parts, so all go or none.
            if (paint_over(cr, drawn, x, y, 0, 0, w, core.y0) && paint_over(cr, drawn, x, y, 0, core.y1, w, h)
                && paint_over(cr, drawn, x, y, 0, core.y0, core.x0, core.y1)
                && paint_over(cr, drawn, x, y, core.x1, core.y0, w, core.y1)) {
                cairo_restore(cr);
                return;
            }
            if (core.y0 > 0)
                cairo_rectangle(cr, ox, oy, w, core.y0);
            if (core.y1 < h)
                cairo_rectangle(cr, ox, oy + core.y1, w, h - core.y1);
            if (core.x0 > 0)
                cairo_rectangle(cr, ox, oy + core.y0, core.x0, core.y1 - core.y0);
            if (core.x1 < w)
                cairo_rectangle(cr, ox + core.x1, oy + core.y0, w - core.x1, core.y1 - core.y0);
            cairo_fill(cr);
        }
        cairo_restore(cr);
        return;
    }
    rounded_rect_path(cr, r, m_rx, m_ry);
    fill_and_stroke(cr, m_fill, m_stroke, width(), height());
}

void Arc::paint(cairo_t* cr) const
{
    RectF r = stroke_box();
    if (r.width <= 0 || r.height <= 0 || !m_stroke.enabled || m_stroke.thickness <= 0)
        return;
    // The end angle is a sweep; negative runs counter-clockwise on screen.
    double sweep = std::clamp<double>(m_end, -360, 360);
    double a0 = radians(m_start);
    cairo_new_path(cr);
    ellipse_arc(cr, r.x + r.width / 2.0, r.y + r.height / 2.0, r.width / 2.0, r.height / 2.0, a0, a0 + radians(sweep));
    Brush none;
    none.kind = Brush::Kind::None;
    fill_and_stroke(cr, none, m_stroke, width(), height());
}

void Pie::paint(cairo_t* cr) const
{
    RectF r = stroke_box();
    if (r.width <= 0 || r.height <= 0)
        return;
    double sweep = std::clamp<double>(m_end, -360, 360);
    double a0 = radians(m_start);
    double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
    cairo_new_path(cr);
    // A full turn is the whole ellipse, with no radius drawn across it.
    bool full = std::abs(sweep) >= 360;
    if (!full)
        cairo_move_to(cr, cx, cy);
    ellipse_arc(cr, cx, cy, r.width / 2.0, r.height / 2.0, a0, a0 + radians(sweep));
    cairo_close_path(cr);
    fill_and_stroke(cr, m_fill, m_stroke, width(), height());
}

}
