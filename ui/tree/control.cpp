#include "ui/tree/control.h"

#include "ui/tree/controls.h"
#include "ui/tree/extents.h"
#include "ui/tree/tree_host.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ui {

Control::Control(Object* owner)
    : Object(owner)
{
}

Control::~Control()
{
    // Derived kinds whose drawing spills over the box call this in their own
    // destructors too; by now only the box and the children are known.
    if (parent())
        invalidate();
}

Control* Control::parent_control() const
{
    return parent() ? parent()->as_control() : nullptr;
}

namespace {

// Whether `c` and everything above it are unturned: its box in the form is
// then what it covers.
bool unturned_in_form(const Control& c)
{
    for (const Control* p = &c; p; p = p->parent_control())
        if (p->rotation_angle() != 0)
            return false;
    return true;
}

// `d` less the part of it that `cover` hides, where what is left is one box.
RectF less_covered(RectF d, const RectF& cover)
{
    const bool across = cover.x <= d.x && cover.right() >= d.right();
    const bool down = cover.y <= d.y && cover.bottom() >= d.bottom();
    if (across && down)
        return {};
    if (across && cover.y <= d.y && cover.bottom() > d.y)
        return { d.x, cover.bottom(), d.width, d.bottom() - cover.bottom() };
    if (across && cover.bottom() >= d.bottom() && cover.y < d.bottom())
        return { d.x, d.y, d.width, cover.y - d.y };
    if (down && cover.x <= d.x && cover.right() > d.x)
        return { cover.right(), d.y, d.right() - cover.right(), d.height };
    if (down && cover.right() >= d.right() && cover.x < d.right())
        return { d.x, d.y, cover.x - d.x, d.height };
    return d;
}

// A change of `c` shows nowhere under a box of one opaque colour that is
// painted after it (a later sibling of it or of a parent): the ground over
// the foot of a moving pipe. Every change of such a box damages the box
// itself, so leaving it out here never leaves a stale pixel. Inside the
// form its edges are taken 1 px in, as device pixels may round them either
// way.
RectF less_later_covers(const Control& c, RectF d)
{
    const Control* root = &c;
    while (root->parent_control())
        root = root->parent_control();
    const RectF form { 0, 0, root->width(), root->height() };
    d = intersect(d, form);
    for (const Control* at = &c; at->parent_control() && d.width > 0 && d.height > 0; at = at->parent_control()) {
        const auto& siblings = at->parent_control()->children();
        auto later = std::find(siblings.begin(), siblings.end(), static_cast<const Object*>(at));
        if (later == siblings.end())
            continue;
        for (++later; later != siblings.end(); ++later) {
            const Rectangle* box = kind_cast<Rectangle>(*later);
            if (!box || !box->visible() || !box->hides_its_box() || !unturned_in_form(*box))
                continue;
            const RectF b = to_form(*box, { 0, 0, box->width(), box->height() });
            const float left = b.x > form.x ? b.x + 1 : b.x, top = b.y > form.y ? b.y + 1 : b.y;
            const float right = b.right() < form.right() ? b.right() - 1 : b.right();
            const float bottom = b.bottom() < form.bottom() ? b.bottom() - 1 : b.bottom();
            if (right > left && bottom > top)
                d = less_covered(d, { left, top, right - left, bottom - top });
        }
    }
    return d;
}

// Each control of the subtree damages its own area, so that a label and a
// picture hanging far below it do not damage all that lies between them.
void damage_subtree(TreeHost& h, const Control& c)
{
    h.add_damage(less_later_covers(c, to_form(c, own_paint_extents(c))));
    for (const Object* o : c.children())
        if (const Control* child = o->as_control(); child && child->visible())
            damage_subtree(h, *child);
}

}

void Control::invalidate() const
{
    // The root's own changes are its host's: it is the whole client area.
    if (!is_shown() || !parent())
        return;
    if (TreeHost* h = host())
        damage_subtree(*h, *this);
}

void Control::content_changed()
{
    ++m_content_version;
    extents_changed();
    invalidate();
}

void Control::extents_changed()
{
    // All the way up: a hidden child's extents stay unknown under a parent
    // that knows its own.
    for (Control* c = this; c; c = c->parent_control())
        c->m_extents_known = false;
}

void Control::set_position(PointF p)
{
    if (p.x == m_box.x && p.y == m_box.y)
        return;
    // A move keeps the anchored size, even one a narrow parent has squeezed.
    const double dx = double(p.x) - m_box.x;
    const double dy = double(p.y) - m_box.y;
    m_anchor_distance[0] += dx;
    m_anchor_distance[1] += dy;
    m_anchor_distance[2] += dx;
    m_anchor_distance[3] += dy;
    move_to(p);
}

void Control::move_to(PointF p)
{
    if (p.x == m_box.x && p.y == m_box.y)
        return;
    extents_changed();
    invalidate();
    m_box.x = p.x;
    m_box.y = p.y;
    invalidate();
}

void Control::set_size(SizeF s)
{
    s.width = std::max(0.0f, s.width);
    s.height = std::max(0.0f, s.height);
    m_given_size = s;
    if (s.width == m_box.width && s.height == m_box.height)
        return;
    resize_to(s);
    keep_anchor_distances();
}

void Control::resize_to(SizeF s)
{
    s.width = std::max(0.0f, s.width);
    s.height = std::max(0.0f, s.height);
    if (s.width == m_box.width && s.height == m_box.height)
        return;
    SizeF old = size();
    extents_changed();
    invalidate();
    m_box.width = s.width;
    m_box.height = s.height;
    invalidate();
    resized(old);
}

void Control::set_bounds(const RectF& box)
{
    set_position({ box.x, box.y });
    set_size({ box.width, box.height });
}

void Control::place(const RectF& box)
{
    move_to({ box.x, box.y });
    resize_to({ box.width, box.height });
}

void Control::set_anchors(Anchors a)
{
    if (a == m_anchors)
        return;
    m_anchors = a;
    keep_anchor_distances();
}

namespace {

// Where a control's edges are anchored on its parent, as shares of the
// parent's width or height: near edge 0, middle 0.5, far edge 1.
struct AnchorPoints {
    double left, top, right, bottom;
};

AnchorPoints anchor_points(Anchors a)
{
    auto axis = [](bool near, bool far) -> std::pair<double, double> {
        if (near && far)
            return { 0, 1 };
        if (far)
            return { 1, 1 };
        if (near)
            return { 0, 0 };
        return { 0.5, 0.5 };
    };
    const auto [l, r] = axis(a & akLeft, a & akRight);
    const auto [t, b] = axis(a & akTop, a & akBottom);
    return { l, t, r, b };
}

SizeF size_of(const Control* c)
{
    return c ? c->size() : SizeF {};
}

}

void Control::keep_anchor_distances()
{
    const SizeF p = size_of(parent_control());
    const AnchorPoints a = anchor_points(m_anchors);
    m_anchor_distance[0] = double(m_box.x) - a.left * p.width;
    m_anchor_distance[1] = double(m_box.y) - a.top * p.height;
    m_anchor_distance[2] = double(m_box.x) + m_box.width - a.right * p.width;
    m_anchor_distance[3] = double(m_box.y) + m_box.height - a.bottom * p.height;
}

RectF Control::anchored_box(SizeF p) const
{
    const AnchorPoints a = anchor_points(m_anchors);
    const double left = a.left * p.width + m_anchor_distance[0];
    const double top = a.top * p.height + m_anchor_distance[1];
    const double right = a.right * p.width + m_anchor_distance[2];
    const double bottom = a.bottom * p.height + m_anchor_distance[3];
    return { float(left), float(top), float(right - left), float(bottom - top) };
}

void Control::set_rotation_angle(float degrees)
{
    if (degrees == m_rotation)
        return;
    extents_changed();
    invalidate();
    m_rotation = degrees;
    invalidate();
}

void Control::set_visible(bool visible)
{
    if (visible == m_visible)
        return;
    extents_changed();
    if (!visible)
        invalidate();
    m_visible = visible;
    if (visible)
        invalidate();
    else if (TreeHost* h = host(); h && parent())
        h->control_hidden(this);
    if (visible && m_align != Align::None)
        if (Control* p = parent_control())
            p->realign();
}

bool Control::is_shown() const
{
    for (const Control* c = this; c; c = c->parent_control())
        if (!c->m_visible)
            return false;
    return true;
}

void Control::set_opacity(float opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    invalidate();
}

void Control::set_margins(const Margins& m)
{
    if (m == m_margins)
        return;
    m_margins = m;
    if (Control* p = parent_control(); p && m_align != Align::None)
        p->realign();
}

void Control::set_align(Align a)
{
    if (a == m_align)
        return;
    m_align = a;
    if (a == Align::None)
        keep_anchor_distances();
    if (Control* p = parent_control(); p && a != Align::None)
        p->realign();
}

void Control::copy_control_state(const Control& from)
{
    m_box = from.m_box;
    m_given_size = from.m_given_size;
    m_rotation = from.m_rotation;
    m_opacity = from.m_opacity;
    m_visible = from.m_visible;
    m_hit_test = from.m_hit_test;
    m_margins = from.m_margins;
    m_align = from.m_align;
    m_anchors = from.m_anchors;
    std::copy(std::begin(from.m_anchor_distance), std::end(from.m_anchor_distance), m_anchor_distance);
}

void Control::child_list_changed(Object* child)
{
    // A child that left was damaged before it went; one added or moved in
    // the paint order needs its area drawn again. Effects change how far
    // the parent draws.
    extents_changed();
    if (const Control* c = child->as_control()) {
        if (c->parent() == this)
            c->invalidate();
        realign();
    }
}

void Control::child_moved_to_front(Object* child, size_t old_index)
{
    // Only where the moved control and one it now covers overlap can the
    // picture change, and a run of moves that ends where it began (the
    // tick's ground, score and strip, say) changes nothing: the host works
    // that out before it next paints.
    if (TreeHost* h = host(); h && is_shown() && child->as_control())
        h->note_reorder(*this, child, old_index);
    realign();
}

void Control::parent_changed()
{
    keep_anchor_distances();
}

void Control::resized(SizeF)
{
    apply_anchors();
    realign();
}

void Control::apply_anchors()
{
    const SizeF p = size();
    for (Object* o : children()) {
        Control* c = o->as_control();
        if (!c || c->m_align != Align::None)
            continue;
        c->place(c->anchored_box(p));
    }
}

void Control::realign()
{
    if (TreeHost* h = host(); h && h->updating()) {
        h->request_realign(this);
        return;
    }
    do_realign();
}

namespace {

// The controls of one alignment rule, gathered without touching the heap:
// re-alignment runs on every tick, and a screen has a few dozen children.
class RuleList {
public:
    void add(Control* c)
    {
        if (m_count < m_inline.size())
            m_inline[m_count] = c;
        else
            m_overflow.push_back(c);
        ++m_count;
    }
    size_t size() const { return m_count; }
    Control*& operator[](size_t i) { return i < m_inline.size() ? m_inline[i] : m_overflow[i - m_inline.size()]; }

    // Same-rule controls go in the order of their current tops (top rules)
    // or bottoms, lowest first (bottom rules); ties keep the child order.
    void sort(bool from_bottom)
    {
        for (size_t i = 1; i < m_count; ++i)
            for (size_t j = i; j > 0 && before((*this)[j], (*this)[j - 1], from_bottom); --j)
                std::swap((*this)[j], (*this)[j - 1]);
    }

private:
    static bool before(const Control* a, const Control* b, bool from_bottom)
    {
        return from_bottom ? a->bounds().bottom() > b->bounds().bottom() : a->y() < b->y();
    }
    std::array<Control*, 48> m_inline {};
    std::vector<Control*> m_overflow;
    size_t m_count = 0;
};

}

void Control::do_realign()
{
    RuleList by_rule[4]; // most-top, most-bottom, top, bottom
    bool any = false;
    for (Object* o : children()) {
        Control* c = o->as_control();
        if (!c || !c->m_visible || c->m_align == Align::None)
            continue;
        any = true;
        switch (c->m_align) {
        case Align::MostTop: by_rule[0].add(c); break;
        case Align::MostBottom: by_rule[1].add(c); break;
        case Align::Top: by_rule[2].add(c); break;
        case Align::Bottom: by_rule[3].add(c); break;
        default: break;
        }
    }
    if (!any)
        return;

    const float W = m_box.width;
    const float H = m_box.height;
    RectF free { 0, 0, W, H };

    auto place_top = [&free](Control* c) {
        const Margins& m = c->m_margins;
        const float h = c->height();
        c->place({ free.x + m.left, free.y + m.top, free.width - m.left - m.right, h });
        const float used = m.top + h + m.bottom;
        free.y += used;
        free.height -= used;
    };
    auto place_bottom = [&free](Control* c) {
        const Margins& m = c->m_margins;
        const float h = c->height();
        c->place({ free.x + m.left, free.bottom() - m.bottom - h, free.width - m.left - m.right, h });
        free.height -= m.top + h + m.bottom;
    };
    auto pass = [&](RuleList& list, bool from_bottom) {
        list.sort(from_bottom);
        for (size_t i = 0; i < list.size(); ++i)
            from_bottom ? place_bottom(list[i]) : place_top(list[i]);
    };

    // Pass 1: the most-top and most-bottom bands, then pass 2: top and bottom.
    pass(by_rule[0], false);
    pass(by_rule[1], true);
    pass(by_rule[2], false);
    pass(by_rule[3], true);

    // Pass 3: contents, centre and fit, in child order.
    for (Object* o : children()) {
        Control* c = o->as_control();
        if (!c || !c->m_visible)
            continue;
        const Margins& m = c->m_margins;
        switch (c->m_align) {
        case Align::Contents:
            c->place({ m.left, m.top, W - m.left - m.right, H - m.top - m.bottom });
            break;
        case Align::Center: {
            const float x = free.x + std::trunc((free.width - c->width() - m.left - m.right) / 2) + m.left;
            const float y = free.y + std::trunc((free.height - c->height() - m.top - m.bottom) / 2) + m.top;
            c->move_to({ x, y });
            break;
        }
        case Align::Fit: {
            // From the size the control was given, not the last fit, so
            // that no sequence of sizes wears it down.
            const float gw = c->m_given_size.width + m.left + m.right;
            const float gh = c->m_given_size.height + m.top + m.bottom;
            if (gw <= 0 || gh <= 0 || W <= 0 || H <= 0)
                break;
            const float ratio = std::max(gw / W, gh / H);
            const float nw = gw / ratio;
            const float nh = gh / ratio;
            const float ox = round_half_even((W - nw) / 2);
            const float oy = round_half_even((H - nh) / 2);
            c->place({ ox + m.left, oy + m.top, nw - m.left - m.right, nh - m.top - m.bottom });
            break;
        }
        default:
            break;
        }
    }
}

PointF Control::map_from_parent(PointF p) const
{
    PointF local { p.x - m_box.x, p.y - m_box.y };
    if (m_rotation != 0) {
        const double a = -m_rotation * std::numbers::pi / 180.0;
        const double cx = m_box.width / 2.0, cy = m_box.height / 2.0;
        const double dx = local.x - cx, dy = local.y - cy;
        local.x = static_cast<float>(cx + dx * std::cos(a) - dy * std::sin(a));
        local.y = static_cast<float>(cy + dx * std::sin(a) + dy * std::cos(a));
    }
    return local;
}

bool Control::contains_local(PointF p) const
{
    return p.x >= 0 && p.y >= 0 && p.x < m_box.width && p.y < m_box.height;
}

Control* Control::control_at(PointF p, PointF* local)
{
    if (!m_visible)
        return nullptr;
    const PointF lp = map_from_parent(p);
    const auto& kids = children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (Control* c = (*it)->as_control())
            if (Control* hit = c->control_at(lp, local))
                return hit;
    if (m_hit_test && contains_local(lp)) {
        if (local)
            *local = lp;
        return this;
    }
    return nullptr;
}

}
