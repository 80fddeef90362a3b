// ui/tree/: what it may include is in README.md here.
//
// A visual element: a box in its parent's space with alignment, anchors,
// rotation, opacity and hit-testing. Setters return early when nothing
// changes; only a real change tells the tree's host to repaint or re-align.
#pragma once

#include "ui/tree/geometry.h"
#include "ui/tree/keys.h"
#include "ui/tree/object.h"

#include <cairo.h>

#include <functional>
#include <utility>

namespace ui {

struct PaintOrder;

enum class Align { None, Top, Bottom, MostTop, MostBottom, Contents, Center, Fit };

enum Anchor : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using Anchors = uint8_t;
constexpr Anchors kDefaultAnchors = akLeft | akTop;

enum class MouseButton { Left, Right, Middle, Other };

using NotifyEvent = std::function<void(Object* sender)>;

// Calls a stored handler through a copy of it: a handler may free the
// object that holds it, and with it the stored one, while it runs.
template<class Handler, class... Args>
void call_handler(const Handler& handler, Args&&... args)
{
    if (!handler)
        return;
    const Handler copy = handler;
    copy(std::forward<Args>(args)...);
}

class Control : public Object {
public:
    explicit Control(Object* owner = nullptr);
    ~Control() override;

    Control* as_control() override { return this; }
    Control* parent_control() const;

    float x() const { return m_box.x; }
    float y() const { return m_box.y; }
    float width() const { return m_box.width; }
    float height() const { return m_box.height; }
    PointF position() const { return { m_box.x, m_box.y }; }
    SizeF size() const { return { m_box.width, m_box.height }; }
    const RectF& bounds() const { return m_box; }
    IntRect int_rect() const { return ui::int_rect(m_box.x, m_box.y, m_box.width, m_box.height); }

    void set_x(float x) { set_position({ x, m_box.y }); }
    void set_y(float y) { set_position({ m_box.x, y }); }
    void set_position(PointF p);
    void set_width(float w) { set_size({ w, m_box.height }); }
    void set_height(float h) { set_size({ m_box.width, h }); }
    void set_size(SizeF s);
    void set_bounds(const RectF& box);

    // Degrees, clockwise, about the box centre.
    float rotation_angle() const { return m_rotation; }
    void set_rotation_angle(float degrees);

    bool visible() const { return m_visible; }
    void set_visible(bool visible);
    // Visible itself and through every ancestor.
    bool is_shown() const;

    float opacity() const { return m_opacity; }
    void set_opacity(float opacity);

    bool hit_test() const { return m_hit_test; }
    void set_hit_test(bool on) { m_hit_test = on; }

    const Margins& margins() const { return m_margins; }
    void set_margins(const Margins& m);

    Align align() const { return m_align; }
    void set_align(Align a);

    Anchors anchors() const { return m_anchors; }
    // Keeps the current box: the distances of its edges are taken afresh.
    void set_anchors(Anchors a);

    NotifyEvent on_click;

    // Lays out the visible aligned children on this control's area. Inside an
    // update bracket of the tree's host it is deferred until the bracket closes.
    void realign();

    // The topmost visible, hit-testable control under `p` (in this control's
    // parent space), searching children before the control itself, with the
    // point in its local coordinates.
    Control* control_at(PointF p, PointF* local = nullptr);
    // Maps a point from this control's parent space into its local space.
    PointF map_from_parent(PointF p) const;

    // Draws the control's own content in local coordinates (0, 0, w, h).
    virtual void paint(cairo_t*) const { }
    // Whether the box is tested against the point; shapes may refine it.
    virtual bool contains_local(PointF p) const;

    // Mouse notifications from the window's router, in local coordinates.
    virtual void mouse_down(MouseButton, PointF) { }
    virtual void mouse_up(MouseButton, PointF) { }
    virtual void mouse_enter() { }
    virtual void mouse_leave() { }
    virtual void focus_changed(bool /*focused*/) { }
    virtual bool can_focus() const { return false; }
    // Keys for the focused control: true when it took the key; for a
    // release, true when the release completes a click.
    virtual bool key_down(Key, KeyModifiers) { return false; }
    virtual bool key_up(Key) { return false; }

    // Bumped whenever the control's own drawing changes, so that caches of
    // it (a glow, a text layout) know when to rebuild.
    uint32_t content_version() const { return m_content_version; }

    // Tells the tree's host what to repaint.
    void invalidate() const;
    // What this control or its subtree may draw over changed: the kept
    // paint extents of it and of its ancestors are worked out again.
    void extents_changed();

protected:
    void content_changed();
    void copy_control_state(const Control& from);
    void child_list_changed(Object* child) override;
    void child_moved_to_front(Object* child, size_t old_index) override;
    void parent_changed() override;
    // Runs after the control's size changed: anchors of the children follow,
    // then the children are re-aligned.
    virtual void resized(SizeF old_size);

private:
    void do_realign();
    void apply_anchors();
    // The box as alignment and anchors set it: without the setters'
    // bookkeeping of anchor distances and of the given size.
    void move_to(PointF p);
    void resize_to(SizeF s);
    void place(const RectF& box);
    // Anchors, as Godot keeps them: each edge is a distance from a point of
    // the parent (its near edge, its middle or its far edge), taken from
    // the box whenever something other than the anchors sets it. The box is
    // computed from these distances and the parent's size, so any path
    // through any sizes lands on the same box.
    void keep_anchor_distances();
    RectF anchored_box(SizeF parent) const;
    friend class Window;
    friend RectF paint_extents(const Control&);
    friend struct PaintOrder;

    RectF m_box;
    SizeF m_given_size; // as set_size last had it; what alFit scales
    float m_rotation = 0;
    float m_opacity = 1;
    bool m_visible = true;
    bool m_hit_test = false;
    Margins m_margins;
    Align m_align = Align::None;
    Anchors m_anchors = kDefaultAnchors;
    // Left, top, right and bottom edge from their anchor points; in double,
    // so that a distance and the size it came from give back the box exactly.
    double m_anchor_distance[4] = {};
    uint32_t m_content_version = 0;
    // paint_extents of the subtree, in local space, while m_extents_known.
    mutable RectF m_extents;
    mutable bool m_extents_known = false;
    // Its place in the paint order of the frame numbered m_paint_frame.
    mutable uint32_t m_paint_frame = 0;
    mutable int m_paint_order = 0;
};

}
