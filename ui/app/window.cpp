#include "ui/app/window.h"

#include "ui/app/form.h"
#include "ui/paint/paint.h"
#include "ui/platform/presentation.h"
#include "ui/tree/extents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace ui {

Window::Window(Form& form)
    : m_form(form)
{
}

Window::~Window()
{
    if (m_picture)
        cairo_surface_destroy(m_picture);
}

void Window::drop_picture()
{
    if (m_picture)
        cairo_surface_destroy(m_picture);
    m_picture = nullptr;
    mark_dirty();
}

namespace {

// Past this share of the frame one full repaint is cheaper than clipping.
constexpr float kFullRepaintShare = 0.5f;
// A frame whose logical size ends inside a device pixel (567 px at 150 %
// end half-way through row 850) has a last row or column that what is
// drawn to the edge covers only in part: there the picture would show
// through the clear, or a pipe through the ground. It takes the colour of
// its inner neighbour, so that every device pixel of the window shows what
// lies at the client's edge.
struct PartialEdges {
    int whole_w, whole_h; // the device pixels covered wholly
    int w, h;             // the frame's
};

PartialEdges partial_edges(SizeF logical, float ratio, int w, int h)
{
    return { std::min(w, whole_device_pixels(logical.width, ratio)), std::min(h, whole_device_pixels(logical.height, ratio)), w, h };
}

// Damage that reaches the last whole row or column takes in the partial
// ones too, which copy it.
void reach_partial_edges(const PartialEdges& e, RectF* areas, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        RectF& r = areas[i];
        if (e.whole_w > 0 && r.right() >= float(e.whole_w))
            r.width = float(e.w) - r.x;
        if (e.whole_h > 0 && r.bottom() >= float(e.whole_h))
            r.height = float(e.h) - r.y;
    }
}

void fill_partial_edges(const PartialEdges& e, cairo_surface_t* frame)
{
    if (e.whole_w <= 0 || e.whole_h <= 0 || (e.whole_w == e.w && e.whole_h == e.h))
        return;
    cairo_surface_flush(frame);
    unsigned char* data = cairo_image_surface_get_data(frame);
    const int stride = cairo_image_surface_get_stride(frame);
    for (int y = 0; y < e.whole_h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = e.whole_w; x < e.w; ++x)
            row[x] = row[e.whole_w - 1];
    }
    for (int y = e.whole_h; y < e.h; ++y)
        std::memcpy(data + size_t(y) * stride, data + size_t(e.whole_h - 1) * stride, size_t(e.w) * 4);
    cairo_surface_mark_dirty(frame);
}

float area_of(const RectF& r) { return r.width * r.height; }

// Two areas are painted as one when their bounds take in next to nothing
// besides them: a moving control's old and new places, say, but not a pipe
// and its wider cap, whose bounds would take in strips of what lies beside
// the pipe, nor a title and a picture that hangs far below it.
bool worth_merging(const RectF& a, const RectF& b)
{
    const float bounds = area_of(unite(a, b));
    const float both = area_of(a) + area_of(b) - area_of(intersect(a, b));
    return bounds - both <= 0.02f * bounds;
}

}

void Window::add_damage(const RectF& area)
{
    if (m_full_damage)
        return;
    RectF r = intersect(area, { 0, 0, m_form.width(), m_form.height() });
    if (r.width <= 0 || r.height <= 0)
        return;
    for (RectF& d : m_damage)
        if (worth_merging(d, r)) {
            d = unite(d, r);
            return;
        }
    if (m_damage.size() == kMaxDamageRects) {
        // The area whose bounds grow least takes it in.
        RectF* best = &m_damage.front();
        for (RectF& d : m_damage)
            if (area_of(unite(d, r)) - area_of(d) < area_of(unite(*best, r)) - area_of(*best))
                best = &d;
        *best = unite(*best, r);
        return;
    }
    m_damage.push_back(r);
}

void Window::clear_dirty()
{
    m_full_damage = false;
    m_damage.clear();
    m_reorder_count = 0;
}

void Window::note_reorder(const Control& parent, Object* moved, size_t old_index)
{
    if (m_full_damage)
        return;
    for (size_t i = 0; i < m_reorder_count; ++i)
        if (m_reorders[i].parent == &parent)
            return; // the order at the last paint is known already
    if (m_reorder_count == m_reorders.size())
        m_reorders.emplace_back();
    Reorder& r = m_reorders[m_reorder_count++];
    r.parent = &parent;
    const auto& now = parent.children();
    r.before.assign(now.begin(), now.end() - 1);
    r.before.insert(r.before.begin() + std::ptrdiff_t(std::min(old_index, r.before.size())), moved);
}

void Window::settle_reorders()
{
    const size_t count = std::exchange(m_reorder_count, 0);
    if (m_full_damage)
        return;
    for (size_t k = 0; k < count; ++k) {
        const Reorder& r = m_reorders[k];
        const auto& now = r.parent->children();
        if (now == r.before || !r.parent->is_shown())
            continue;
        // Two visible children whose order flipped may change the picture
        // where both can draw; nowhere else does anything change.
        auto old_place = [&r](const Object* o) { return std::find(r.before.begin(), r.before.end(), o); };
        for (size_t i = 0; i < now.size(); ++i) {
            const Control* a = now[i]->as_control();
            const auto ia = old_place(now[i]);
            if (!a || !a->visible() || ia == r.before.end())
                continue;
            const RectF ea = extents_in_form(*a);
            for (size_t j = i + 1; j < now.size(); ++j) {
                const Control* b = now[j]->as_control();
                if (!b || !b->visible() || old_place(now[j]) >= ia)
                    continue;
                add_damage(intersect(ea, extents_in_form(*b)));
            }
        }
    }
}

size_t Window::damaged_pixels(PointF origin, float ratio, int w, int h, RectF (&out)[kMaxDamageRects]) const
{
    if (m_full_damage)
        return 0;
    float area = 0;
    for (const RectF& d : m_damage)
        area += d.width * d.height;
    if (area >= kFullRepaintShare * m_form.width() * m_form.height())
        return 0;
    size_t count = 0;
    for (const RectF& d : m_damage) {
        const PixelRect p = device_pixels({ d.x - origin.x, d.y - origin.y, d.width, d.height }, ratio, w, h);
        if (!p.empty())
            out[count++] = { float(p.x), float(p.y), float(p.width), float(p.height) };
    }
    return count;
}

cairo_surface_t* Window::repaint(SizeF logical, PointF origin, bool opaque, const Control& content, Draw draw,
    Repainted& out, Into into)
{
    const float ratio = m_platform->pixel_ratio();
    const int w = device_length(logical.width, ratio);
    const int h = device_length(logical.height, ratio);
    if (w <= 0 || h <= 0)
        return nullptr;
    bool fresh = false;
    cairo_surface_t* target = into == Into::Platform ? m_platform->frame_target(w, h, fresh) : nullptr;
    if (target) {
        // The platform's pixels hold the frame: a picture of our own
        // would only be a second copy of it.
        if (m_picture) {
            cairo_surface_destroy(m_picture);
            m_picture = nullptr;
            fresh = true;
        }
    } else {
        if (!m_picture || cairo_image_surface_get_width(m_picture) != w || cairo_image_surface_get_height(m_picture) != h) {
            if (m_picture)
                cairo_surface_destroy(m_picture);
            m_picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            fresh = true;
        }
        target = m_picture;
    }
    // Whole device pixels around each damaged area.
    out.count = fresh ? 0 : damaged_pixels(origin, ratio, w, h, out.areas);
    const PartialEdges edges = partial_edges(logical, ratio, w, h);
    reach_partial_edges(edges, out.areas, out.count);

    cairo_t* cr = cairo_create(target);
    if (out.count) {
        for (size_t i = 0; i < out.count; ++i)
            cairo_rectangle(cr, out.areas[i].x, out.areas[i].y, out.areas[i].width, out.areas[i].height);
        cairo_clip(cr);
    }
    // What is opaque covers what was there; anything else starts from clear.
    if (!opaque) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    begin_frame_clip(cr);
    cairo_scale(cr, ratio, ratio);
    draw(cr, content);
    end_frame_clip(cr);
    cairo_destroy(cr);
    fill_partial_edges(edges, target);
    cairo_surface_flush(target);
    clear_dirty();
    return target;
}

void Window::present_client(Draw draw, bool opaque)
{
    settle_reorders();
    if (!dirty() || !m_platform || !m_form.visible())
        return;
    Repainted done;
    if (cairo_surface_t* frame = repaint(m_form.size(), {}, opaque, m_form, draw, done, Into::Platform))
        m_platform->present(frame, done.damage());
}

void Window::present_layer(const Control* layer, Draw draw, bool opaque)
{
    settle_reorders();
    if (!dirty() || !m_platform || !m_form.visible())
        return;
    const bool shown = layer && layer->visible() && layer->opacity() > 0;
    const float lw = shown ? std::trunc(layer->width()) : 0;
    const float lh = shown ? std::trunc(layer->height()) : 0;
    LayerFrame f;
    Repainted done;
    cairo_surface_t* picture = shown ? repaint({ lw, lh }, layer->position(), opaque, *layer, draw, done) : nullptr;
    if (!picture) {
        // Nothing of the layer shows: the view's white alone.
        clear_dirty();
        f.opacity = 0;
        m_platform->present_layer(nullptr, f);
        return;
    }
    f.box = { layer->x(), layer->y(), lw, lh };
    f.opacity = std::min(1.0f, layer->opacity());
    f.opaque = opaque;
    f.damage = done.damage();
    m_platform->present_layer(picture, f);
}

}
