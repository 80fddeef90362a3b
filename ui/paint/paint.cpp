#include "ui/paint/paint.h"

#include "ui/tree/controls.h"
#include "ui/tree/extents.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

namespace ui {

namespace detail {
void apply_monochrome(cairo_surface_t*); // effects.cpp
}

namespace {

// The cosine and sine of a turn, exact for quarter turns so that a pipe
// turned by 180 degrees keeps cairo's pixel-aligned fast paths.
void turn(double degrees, double& cs, double& sn)
{
    const double quarters = degrees / 90;
    if (std::abs(quarters) < 1e9 && quarters == std::floor(quarters)) {
        static constexpr double kCos[] { 1, 0, -1, 0 }, kSin[] { 0, 1, 0, -1 };
        const auto q = static_cast<size_t>(((static_cast<long long>(quarters) % 4) + 4) % 4);
        cs = kCos[q], sn = kSin[q];
        return;
    }
    const double a = degrees * std::numbers::pi / 180.0;
    cs = std::cos(a), sn = std::sin(a);
}

}

RectF to_parent(const Control& child, const RectF& r)
{
    double cs, sn;
    turn(child.rotation_angle(), cs, sn);
    const double cx = child.width() / 2.0, cy = child.height() / 2.0;
    double minx = 1e30, miny = 1e30, maxx = -1e30, maxy = -1e30;
    for (auto [x, y] : { std::pair { r.x, r.y }, { r.right(), r.y }, { r.x, r.bottom() }, { r.right(), r.bottom() } }) {
        const double px = child.x() + cx + (x - cx) * cs - (y - cy) * sn;
        const double py = child.y() + cy + (x - cx) * sn + (y - cy) * cs;
        minx = std::min(minx, px), maxx = std::max(maxx, px);
        miny = std::min(miny, py), maxy = std::max(maxy, py);
    }
    return { float(minx), float(miny), float(maxx - minx), float(maxy - miny) };
}

RectF own_paint_extents(const Control& c)
{
    // A layout draws nothing of its own: moving one damages its children's
    // places alone, not the box that bounds them.
    if (kind_cast<Layout>(&c) && std::none_of(c.children().begin(), c.children().end(), [](const Object* o) {
            return kind_cast<GlowEffect>(o) != nullptr;
        }))
        return {};
    // A button's focus glow may spill over the box, and so may text in a box
    // lower than its line; centred text in a higher box stays inside it.
    float spill = 2;
    if (kind_cast<Button>(&c))
        spill = 16;
    // A label draws its text alone: what it covers is the text's ink (two
    // pixels more for hinting and smoothing at any density), wherever that
    // lies in the box, and a glow spreads from that ink alone.
    const auto* label = kind_cast<Label>(&c);
    const RectF drawn = label ? label->ink_box() : RectF { 0, 0, c.width(), c.height() };
    RectF r = inflate(drawn, spill);
    if (auto* image = kind_cast<Image>(&c))
        r = unite(r, inflate(image->picture_rect(), 1));
    for (const Object* child : c.children())
        if (auto* glow = kind_cast<GlowEffect>(child))
            r = unite(r, inflate(drawn, float(glow->reach()) + (label ? spill : 0)));
    if (label && (drawn.width <= 0 || drawn.height <= 0))
        return {};
    return r;
}

RectF paint_extents(const Control& c)
{
    // Painting asks for these of every control of every frame: they are
    // kept until something in the subtree moves or changes its drawing.
    if (c.m_extents_known)
        return c.m_extents;
    RectF r = own_paint_extents(c);
    for (const Object* child : c.children())
        if (const Control* cc = child->as_control(); cc && cc->visible())
            r = unite(r, to_parent(*cc, paint_extents(*cc)));
    c.m_extents = r;
    c.m_extents_known = true;
    return r;
}

RectF to_form(const Control& c, RectF local)
{
    // The root's space is the client area.
    for (const Control* a = &c; a->parent_control(); a = a->parent_control())
        local = to_parent(*a, local);
    return local;
}

RectF extents_in_form(const Control& c)
{
    return to_form(c, paint_extents(c));
}

namespace {

// The turn about the box centre, clockwise in degrees.
cairo_matrix_t rotation(const Control& c)
{
    const double cx = c.width() / 2.0, cy = c.height() / 2.0;
    double cs, sn;
    turn(c.rotation_angle(), cs, sn);
    cairo_matrix_t m;
    cairo_matrix_init(&m, cs, sn, -sn, cs, cx - cs * cx + sn * cy, cy - sn * cx - cs * cy);
    return m;
}

// The whole device pixels around a local rectangle.
RectF device_box(cairo_t* cr, const RectF& r)
{
    double minx = 1e30, miny = 1e30, maxx = -1e30, maxy = -1e30;
    for (auto [x, y] : { std::pair { r.x, r.y }, { r.right(), r.y }, { r.x, r.bottom() }, { r.right(), r.bottom() } }) {
        double dx = x, dy = y;
        cairo_user_to_device(cr, &dx, &dy);
        minx = std::min(minx, dx), maxx = std::max(maxx, dx);
        miny = std::min(miny, dy), maxy = std::max(maxy, dy);
    }
    return { float(std::floor(minx)), float(std::floor(miny)), float(std::ceil(maxx) - std::floor(minx)),
        float(std::ceil(maxy) - std::floor(miny)) };
}

// Narrows the clip to a rectangle of device pixels.
void clip_to_device(cairo_t* cr, const RectF& d)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, d.x, d.y, d.width, d.height);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
}

// A pixel-aligned device-space clip around a local rectangle, so that a
// group covers only what the subtree can touch.
void clip_to_device_box(cairo_t* cr, const RectF& r)
{
    clip_to_device(cr, device_box(cr, r));
}

// Whether the control's own drawing goes through cairo's paths, whose
// smoothing depends on how many boxes clip them. Pictures, texts and kept
// drawings are blended box by box alike, and a plain colour filling whole
// pixels fills them whole.
bool draws_paths(cairo_t* cr, const Control& c)
{
    if (kind_cast<Image>(&c) || kind_cast<Label>(&c) || kind_cast<Layout>(&c))
        return false;
    if (const auto* r = kind_cast<Rectangle>(&c)) {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        if (r->keeps_drawing(m))
            return false;
        const RectF plain = r->opaque_cover(m);
        return plain.width <= 0 || !on_whole_units(plain);
    }
    return true;
}

// The control's effects behind it and its own drawing.
void paint_own(cairo_t* cr, const Control& control)
{
    for (const Object* child : control.children()) {
        if (auto* glow = kind_cast<GlowEffect>(child))
            glow->paint_behind(cr, control);
    }
    control.paint(cr);
}

bool has_monochrome(const Control& c)
{
    return std::any_of(c.children().begin(), c.children().end(),
        [](const Object* o) { return kind_cast<MonochromeEffect>(o) != nullptr; });
}

}

void paint_children(cairo_t* cr, const Control& c)
{
    for (const Object* child : c.children()) {
        if (const Control* cc = child->as_control())
            paint_control(cr, *cc);
    }
}

namespace {

// The transform a control paints in, from its parent's, as cairo makes it:
// its place, then its turn.
cairo_matrix_t moved(cairo_matrix_t m, const Control& control)
{
    if (m.xy == 0 && m.yx == 0) {
        // Speed before smoothness: a box lands on whole device pixels, which
        // keeps pictures, halos and text on cairo's copying fast paths.
        m.x0 = std::floor(m.x0 + m.xx * control.x() + 0.5);
        m.y0 = std::floor(m.y0 + m.yy * control.y() + 0.5);
    } else {
        cairo_matrix_t t;
        cairo_matrix_init_translate(&t, control.x(), control.y());
        cairo_matrix_multiply(&m, &t, &m);
    }
    return m;
}

cairo_matrix_t placed(const cairo_matrix_t& parent, const Control& control)
{
    cairo_matrix_t m = moved(parent, control);
    if (control.rotation_angle() != 0) {
        const cairo_matrix_t r = rotation(control);
        cairo_matrix_multiply(&m, &r, &m);
    }
    return m;
}

}

// Painting's bookkeeping on the controls: each one's place in the paint
// order of the frame being painted.
struct PaintOrder {
    static void mark(const Control& c, uint32_t frame, int order)
    {
        c.m_paint_frame = frame;
        c.m_paint_order = order;
    }
    // Past every cover when the control was not counted in this frame.
    static int of(const Control& c, uint32_t frame) { return c.m_paint_frame == frame ? c.m_paint_order : INT_MAX; }
};

namespace {

thread_local uint32_t g_paint_frame = 0; // 0: no frame counts covers
thread_local int g_frame_depth = 0;

// Counts the subtree in paint order and notes what its rectangles and
// pictures painted straight onto the target leave opaque.
void count_covers(const cairo_matrix_t& parent, const Control& c, bool grouped, int& order)
{
    if (!c.visible() || c.opacity() <= 0)
        return;
    const cairo_matrix_t m = placed(parent, c);
    PaintOrder::mark(c, g_paint_frame, ++order);
    grouped = grouped || has_monochrome(c) || c.opacity() < 1;
    if (!grouped) {
        RectF box;
        if (const auto* r = kind_cast<Rectangle>(&c))
            box = r->opaque_cover(m);
        else if (const auto* i = kind_cast<Image>(&c))
            box = i->opaque_cover(m);
        if (box.width > 0 && box.height > 0)
            add_frame_cover(box, order);
    }
    for (const Object* child : c.children())
        if (const Control* cc = child->as_control())
            count_covers(m, *cc, grouped, order);
}

}

void paint_frame_children(cairo_t* cr, const Control& c, size_t first)
{
    const auto& children = c.children();
    // Nested, it is an ordinary part of the frame being painted.
    const bool top = g_frame_depth == 0 && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER;
    if (top) {
        if (++g_paint_frame == 0)
            ++g_paint_frame;
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        int order = 0;
        for (size_t i = first; i < children.size(); ++i)
            if (const Control* cc = children[i]->as_control())
                count_covers(m, *cc, false, order);
    }
    struct Nested {
        bool top;
        Nested(bool t) : top(t) { ++g_frame_depth; }
        ~Nested()
        {
            --g_frame_depth;
            if (top)
                clear_frame_covers();
        }
    } nested(top);
    for (size_t i = first; i < children.size(); ++i)
        if (const Control* cc = children[i]->as_control())
            paint_control(cr, *cc);
}

void paint_control(cairo_t* cr, const Control& control)
{
    if (!control.visible() || control.opacity() <= 0)
        return;
    cairo_save(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The steps placed() takes, through cairo, which keeps its inverse as
    // it goes.
    if (m.xy == 0 && m.yx == 0) {
        m = moved(m, control);
        cairo_set_matrix(cr, &m);
    } else {
        cairo_translate(cr, control.x(), control.y());
    }
    if (control.rotation_angle() != 0) {
        const cairo_matrix_t r = rotation(control);
        cairo_transform(cr, &r);
    }
    set_painting_order(PaintOrder::of(control, g_paint_frame));

    // A frame repaints only its damaged areas: skip what lies outside them.
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const RectF extents = paint_extents(control);
    if (extents.right() <= x1 || extents.x >= x2 || extents.bottom() <= y1 || extents.y >= y2) {
        cairo_restore(cr);
        return;
    }

    const bool grey = has_monochrome(control);
    const bool group = grey || control.opacity() < 1;
    if (group) {
        clip_to_device_box(cr, extents);
        cairo_push_group(cr);
    }
    // Where paths meet more than one of the frame's boxes they are drawn a
    // box at a time, each as a frame painted whole draws it.
    thread_local std::vector<RectF> boxes;
    if (!group && draws_paths(cr, control) && frame_boxes_meeting(cr, device_box(cr, extents), boxes) > 1) {
        for (const RectF& b : boxes) {
            cairo_save(cr);
            clip_to_device(cr, b);
            paint_own(cr, control);
            cairo_restore(cr);
        }
    } else {
        paint_own(cr, control);
    }
    paint_children(cr, control);
    if (group) {
        cairo_pattern_t* drawn = cairo_pop_group(cr);
        cairo_surface_t* surface = nullptr;
        if (grey && cairo_pattern_get_surface(drawn, &surface) == CAIRO_STATUS_SUCCESS)
            detail::apply_monochrome(surface);
        cairo_set_source(cr, drawn);
        cairo_paint_with_alpha(cr, std::min(1.0f, control.opacity()));
        cairo_pattern_destroy(drawn);
    }
    cairo_restore(cr);
}

const Control* last_covering_picture(const Control& root)
{
    const Control* found = nullptr;
    for (const Object* child : root.children()) {
        auto* image = kind_cast<Image>(child);
        if (!image || !image->visible() || image->opacity() < 1 || image->rotation_angle() != 0
            || !image->children().empty())
            continue;
        const Bitmap& picture = image->bitmap();
        if (picture.empty())
            continue;
        const auto [first, last] = picture.opaque_rows();
        const RectF r = image->picture_rect();
        const float row = r.height / float(picture.height());
        // Two pixels to spare on each side for rounding, and for a scaled
        // picture's edges.
        if (image->x() + r.x <= -2 && image->x() + r.right() >= root.width() + 2
            && image->y() + r.y + float(first) * row <= -2 && image->y() + r.y + float(last) * row >= root.height() + 2)
            found = image;
    }
    return found;
}

}
