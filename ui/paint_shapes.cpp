/*
 * Turns the shape controls into cairo paths, then fills and strokes them. Each paint method insets
 * its box through stroke_box, builds a path in it and hands that path to fill_and_stroke, which
 * sets the brush, then the pen, and leaves the path empty for the next shape. Brush::apply only
 * sets cairo's source; its gradient points are fractions of the control's full size, not of the
 * inset box. Angles arrive in degrees and reach cairo in radians, growing clockwise on screen
 * because y runs down.
 */
#include "ui/controls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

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
    // Neither radius may be zero: cairo cannot invert such a matrix and would put the whole
    // context into an error state. The callers drop empty boxes and zero radii first.
    cairo_scale(cr, rx, ry);
    if (a1 >= a0)
        cairo_arc(cr, 0, 0, 1, a0, a1);
    else
        cairo_arc_negative(cr, 0, 0, 1, a0, a1);
    cairo_restore(cr);
}

void rounded_rect_path(cairo_t* cr, const RectF& r, double rx, double ry)
{
    // Each radius stops at half its side so that opposite corners can meet but not cross: a 40 x
    // 10 box with radii 8 x 8 gets 8 x 5.
    rx = std::min<double>(rx, r.width / 2);
    ry = std::min<double>(ry, r.height / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        return;
    }
    const double pi = std::numbers::pi;
    const double left = r.x, top = r.y, right = r.right(), bottom = r.bottom();
    // Without this, cairo would join a leftover current point to the first corner. Between the
    // arcs that joining is wanted: it draws the straight sides.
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
    // Stops that share an offset keep their given order, so a pair of them makes a hard edge with
    // its colours the right way round.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
    for (const GradientStop& s : sorted) {
        cairo_pattern_add_color_stop_rgba(p, std::clamp(s.offset, 0.0f, 1.0f),
            color_r(s.color), color_g(s.color), color_b(s.color), color_a(s.color));
    }
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so only ours ends here.
    cairo_pattern_destroy(p);
}

RectF Shape::stroke_box() const
{
    // Half the pen falls outside the path, so the inset keeps it within the control: width 100
    // with thickness 4 gives x 2 and width 96. A pen thicker than the control leaves a size of 0,
    // and the paint methods then draw nothing.
    float half = m_stroke.enabled ? m_stroke.thickness / 2 : 0;
    return { half, half, std::max(0.0f, width() - 2 * half), std::max(0.0f, height() - 2 * half) };
}

void Rectangle::paint(cairo_t* cr) const
{
    RectF r = stroke_box();
    if (r.width <= 0 || r.height <= 0)
        return;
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
