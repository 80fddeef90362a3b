/*
 * Keeps a control's geometry, visibility and alignment, and turns each change into damage on the
 * form and new layout for the children. A size change goes through resized, which moves anchored
 * children and then realigns the aligned ones; their set_bounds calls carry the change further
 * down the tree. Setters return early when nothing changes, which is what brings this recursion to
 * an end. Hit testing walks the same tree, mapping the point into each box on the way down.
 */
#include "ui/control.h"

#include "ui/extents.h"
#include "ui/form.h"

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

// Each control of the subtree damages its own area, so that a label and a
// picture hanging far below it do not damage all that lies between them.
void damage_subtree(Form& f, const Control& c)
{
    f.add_damage(to_form(c, own_paint_extents(c)));
    for (const Object* o : c.children())
        if (const Control* child = o->as_control(); child && child->visible())
            damage_subtree(f, *child);
}

}

void Control::invalidate() const
{
    // A hidden control damages nothing, so code that hides one has to call this while it is still
    // shown.
    if (!is_shown())
        return;
    if (Form* f = form(); f && f != this)
        damage_subtree(*f, *this);
}

void Control::content_changed()
{
    // The version goes up even for a hidden control, for which invalidate does nothing.
    ++m_content_version;
    invalidate();
}

void Control::set_position(PointF p)
{
    if (p.x == m_box.x && p.y == m_box.y)
        return;
    // Called before and after the move: the first call damages the area being left, the second the
    // area now covered.
    invalidate();
    m_box.x = p.x;
    m_box.y = p.y;
    invalidate();
}

void Control::set_size(SizeF s)
{
    // Clamped before the comparison, so asking for a width of -5 on a control of width 0 counts as
    // no change.
    s.width = std::max(0.0f, s.width);
    s.height = std::max(0.0f, s.height);
    if (s.width == m_box.width && s.height == m_box.height)
        return;
    SizeF old = size();
    invalidate();
    m_box.width = s.width;
    m_box.height = s.height;
    invalidate();
    // Comes last, so that resized sees the new box and can work out the difference from the old
    // size.
    resized(old);
}

void Control::set_bounds(const RectF& box)
{
    set_position({ box.x, box.y });
    set_size({ box.width, box.height });
}

void Control::set_rotation_angle(float degrees)
{
    if (degrees == m_rotation)
        return;
    invalidate();
    m_rotation = degrees;
    invalidate();
}

void Control::set_visible(bool visible)
{
    if (visible == m_visible)
        return;
    // Going out of sight, the area is damaged before the flag changes; coming into sight, after
    // it. In the other order invalidate would find the control hidden and do nothing.
    if (!visible)
        invalidate();
    m_visible = visible;
    if (visible)
        invalidate();
    else if (Form* f = form(); f && f != this)
        f->control_hidden(this);
    if (visible && m_align != Align::None)
        if (Control* p = parent_control())
            p->realign();
}

// The control and all its parent controls must be visible; one hidden ancestor is enough to give
// false.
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
    if (Control* p = parent_control(); p && a != Align::None)
        p->realign();
}

// Writes the fields directly: no damage, no resized call and no realign follow, and children are
// not copied.
void Control::copy_control_state(const Control& from)
{
    m_box = from.m_box;
    m_rotation = from.m_rotation;
    m_opacity = from.m_opacity;
    m_visible = from.m_visible;
    m_hit_test = from.m_hit_test;
    m_margins = from.m_margins;
    m_align = from.m_align;
    m_anchors = from.m_anchors;
}

void Control::child_list_changed(Object* child)
{
    // A child that left was damaged before it went; one added or moved in
    // the paint order needs its area drawn again.
    if (const Control* c = child->as_control()) {
        if (c->parent() == this)
            c->invalidate();
        realign();
    }
}

void Control::parent_changed()
{
}

void Control::resized(SizeF old_size)
{
    apply_anchors(old_size);
    realign();
}

// Both anchors on an axis stretch the child, the far one alone moves it, neither moves it by half,
// and the near one alone leaves it. When the width grows from 100 to 140, dx is 40: left and right
// add 40 to the width, right alone adds 40 to x, and neither adds 20 to x.
void Control::apply_anchors(SizeF old_size)
{
    const float dx = m_box.width - old_size.width;
    const float dy = m_box.height - old_size.height;
    for (Object* o : children()) {
        Control* c = o->as_control();
        // Aligned children are skipped, as their place comes from realign, which resized calls
        // next.
        if (!c || c->m_align != Align::None)
            continue;
        const Anchors a = c->m_anchors;
        RectF box = c->m_box;
        if ((a & akLeft) && (a & akRight))
            box.width += dx;
        else if (a & akRight)
            box.x += dx;
        else if (!(a & akLeft))
            box.x += dx / 2;
        if ((a & akTop) && (a & akBottom))
            box.height += dy;
        else if (a & akBottom)
            box.y += dy;
        else if (!(a & akTop))
            box.y += dy / 2;
        c->set_bounds(box);
    }
}

// While the form is updating, the work is handed to it for later; otherwise the layout runs at
// once.
void Control::realign()
{
    if (Form* f = form(); f && f->updating()) {
        f->request_realign(this);
        return;
    }
    do_realign();
}

namespace {

// The controls of one alignment rule, gathered without touching the heap:
// re-alignment runs on every tick, and a screen has a few dozen children.
class RuleList {
public:
    // The first 48 go into the fixed array and the rest into the vector, so index 50 is found at
    // m_overflow[2]. Entries are not removed, which keeps that mapping valid.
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
        // An insertion sort: only strictly misplaced neighbours are swapped, which keeps ties in
        // child order, and a list already in order costs one pass.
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

// Bands are cut from the edges of `free` one after another, so each control gets what the earlier
// ones left. Hidden children take no space. The order of the passes decides who gets the outer
// edge.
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
        // Contents, Center and Fit end up here. They still set `any`, and are placed in pass 3.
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
        c->set_bounds({ free.x + m.left, free.y + m.top, free.width - m.left - m.right, h });
        // In a free area 100 high, a control of height 20 with margins 2 above and 3 below lands
        // at y 2 and uses 25, leaving 75 from y 25.
        const float used = m.top + h + m.bottom;
        free.y += used;
        free.height -= used;
    };
    auto place_bottom = [&free](Control* c) {
        const Margins& m = c->m_margins;
        const float h = c->height();
        c->set_bounds({ free.x + m.left, free.bottom() - m.bottom - h, free.width - m.left - m.right, h });
        // Only the height shrinks, as the top edge of the free area has not moved. With the same
        // numbers in an area from 0 to 100, the control lands at y 77.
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
            // Measured from the whole box, so it lies under or over the bands; Center below uses
            // only what they left free.
            c->set_bounds({ m.left, m.top, W - m.left - m.right, H - m.top - m.bottom });
            break;
        case Align::Center: {
            // Truncation keeps the centring offset whole: 101 free for a width of 50 gives 25.5
            // and so 25.
            const float x = free.x + std::trunc((free.width - c->width() - m.left - m.right) / 2) + m.left;
            const float y = free.y + std::trunc((free.height - c->height() - m.top - m.bottom) / 2) + m.top;
            c->set_position({ x, y });
            break;
        }
        case Align::Fit: {
            const float gw = c->width() + m.left + m.right;
            const float gh = c->height() + m.top + m.bottom;
            // Guards the divisions below; the control keeps its bounds when either area is empty.
            if (gw <= 0 || gh <= 0 || W <= 0 || H <= 0)
                break;
            // The larger ratio is the tighter axis, and dividing by it keeps the proportions.
            // Without margins, 50 by 50 in 200 by 100 gives 0.25 and 0.5, so the size becomes 100
            // by 100 at x 50, y 0. A second run gets ratio 1 and changes nothing.
            const float ratio = std::max(gw / W, gh / H);
            const float nw = gw / ratio;
            const float nh = gh / ratio;
            const float ox = round_half_even((W - nw) / 2);
            const float oy = round_half_even((H - nh) / 2);
            c->set_bounds({ ox + m.left, oy + m.top, nw - m.left - m.right, nh - m.top - m.bottom });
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
        // The point is turned back by the control's angle about the centre of its box. For a 100
        // by 100 box at the origin turned by 90, the parent's point (100, 50) becomes (50, 0).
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
    // The right and bottom edges are outside, so boxes that touch do not share a point and an
    // empty box contains none.
    return p.x >= 0 && p.y >= 0 && p.x < m_box.width && p.y < m_box.height;
}

Control* Control::control_at(PointF p, PointF* local)
{
    if (!m_visible)
        return nullptr;
    const PointF lp = map_from_parent(p);
    const auto& kids = children();
    // Children are asked before this control and without testing its box, so a child that hangs
    // outside its parent can still be hit. The last child is asked first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (Control* c = (*it)->as_control())
            if (Control* hit = c->control_at(lp, local))
                return hit;
    if (m_hit_test && contains_local(lp)) {
        // Written only on a hit, in the coordinates of the control returned; callers may pass
        // null.
        if (local)
            *local = lp;
        return this;
    }
    return nullptr;
}

}
