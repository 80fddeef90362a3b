// The window a form's tree is shown in, apart from the tree's root: the
// platform window, what changed since the last frame (damaged areas and
// paint-order changes) and the one picture it keeps, repainted where
// damaged and handed to the platform, for a 2D client and a 3D view alike.
#pragma once

#include "ui/platform/platform.h"
#include "ui/tree/control.h"

#include <memory>
#include <span>
#include <vector>

namespace ui {

class Window {
public:
    // `root` is the control whose box is the client area.
    explicit Window(const Control& root);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    PlatformWindow* platform_window() const { return m_platform.get(); }
    void set_platform_window(std::unique_ptr<PlatformWindow> w) { m_platform = std::move(w); }

    // Every visible change of the tree adds the area it touched; the next
    // frame repaints only those areas, or everything.
    bool dirty() const { return m_full_damage || !m_damage.empty() || m_reorder_count > 0; }
    void mark_dirty() { m_full_damage = true; }
    void add_damage(const RectF& client_area);
    void clear_dirty();
    void note_reorder(const Control& parent, Object* moved, size_t old_index);
    void settle_reorders();
    // `o` leaves the tree: its reorders are forgotten.
    void forget(const Object* o);
    // A hidden window keeps no picture: the next showing paints afresh anyway.
    void drop_picture();

    // Draws what the picture shows, in logical units.
    using Draw = void (*)(cairo_t*, const Control&);
    // The client area (`content` is the root).
    void present_client(Draw, bool opaque);
    // A 3D view's one layer, whole device pixels of its own size shown 1:1;
    // none (or one that shows nothing) leaves the view's white alone.
    void present_layer(const Control* layer, Draw, bool opaque);

private:
    // Few damaged areas are kept: past that they are merged into their bounds.
    static constexpr size_t kMaxDamageRects = 8;
    struct Repainted {
        RectF areas[kMaxDamageRects];
        size_t count = 0; // 0: the whole picture
        std::span<const RectF> damage() const { return count ? std::span<const RectF>(areas, count) : std::span<const RectF> {}; }
    };
    // The damaged areas as whole pixels of a w x h picture at `ratio` whose
    // top-left lies at `origin` of the client area, clipped to the picture;
    // returns how many. 0: the whole picture is to be painted afresh.
    size_t damaged_pixels(PointF origin, float ratio, int w, int h, RectF (&out)[kMaxDamageRects]) const;
    // The one way the picture is made: (re)made at `logical` times the
    // window's ratio, its damaged areas (all of it when new) cleared unless
    // `opaque`, scaled and drawn, and the damage cleared. False when the
    // picture has no pixels.
    bool repaint(SizeF logical, PointF origin, bool opaque, const Control& content, Draw, Repainted& out);

    const Control& m_root;
    std::unique_ptr<PlatformWindow> m_platform;
    cairo_surface_t* m_picture = nullptr;
    bool m_full_damage = true;
    std::vector<RectF> m_damage;
    // The child order of each reordered parent as it was at the last paint;
    // the first m_reorder_count entries count, the rest keep their storage
    // so that a tick allocates nothing.
    struct Reorder {
        const Control* parent = nullptr;
        std::vector<Object*> before;
    };
    std::vector<Reorder> m_reorders;
    size_t m_reorder_count = 0;
};

}
