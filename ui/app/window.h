// The window a form's tree is shown in, apart from the tree's root (the
// form): the platform window; the tree's host, which keeps what changed
// since the last frame (damaged areas, paint-order changes), the update
// bracket, the focus, the hover and the press; and the one picture it
// keeps, repainted where damaged and handed to the platform, for a 2D
// client and a 3D view alike.
#pragma once

#include "ui/platform/platform.h"
#include "ui/tree/control.h"
#include "ui/tree/tree_host.h"

#include <memory>
#include <span>
#include <vector>

namespace ui {

class Application;
class Form;

class Window final : public TreeHost {
public:
    // The form is the root, its box the client area, its handlers what
    // gets what no control takes.
    explicit Window(Form& form);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    PlatformWindow* platform_window() const { return m_platform.get(); }
    void set_platform_window(std::unique_ptr<PlatformWindow> w) { m_platform = std::move(w); }

    // Every visible change of the tree adds the area it touched; the next
    // frame repaints only those areas, or everything.
    bool dirty() const { return m_full_damage || !m_damage.empty() || m_reorder_count > 0; }
    void mark_dirty() { m_full_damage = true; }
    void add_damage(const RectF& client_area) override;
    void clear_dirty();
    void note_reorder(const Control& parent, Object* moved, size_t old_index) override;
    void settle_reorders();
    void object_destroyed(Object*) override;
    void control_hidden(Control*) override;

    // A counted bracket: re-alignment requested inside it runs once when the
    // count returns to zero.
    void begin_update() { ++m_update_count; }
    void end_update();
    bool updating() const override { return m_update_count > 0; }
    void request_realign(Control*) override;

    Control* focused() const { return m_focused; }
    void set_focused(Control* c);
    bool focus_cue_shown() const override { return m_focus_cue_shown; }
    void show_focus_cue();
    enum class FocusStep { Next, Previous };
    void move_focus(FocusStep);

    void handle_mouse(const PlatformEvent&, bool second_press_of_double_click);
    void handle_key(const PlatformEvent&);
    void handle_pad(const PlatformEvent&);
    void toggle_fullscreen();
    // The pointer is over nothing of a hidden window: the hover look ends
    // and a press is forgotten.
    void pointer_gone();

    // The modal loop: runs the application's turns until a result is set
    // (or the application ends: 2), the other shown windows disabled;
    // enable_others gives them back once this one is hidden.
    int run_modal(Application&);
    void enable_others();
    bool is_modal() const { return m_modal_depth > 0; }
    int modal_result() const { return m_modal_result; }
    void set_modal_result(int r) { m_modal_result = r; }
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
    // Few damaged areas are kept: past that each new one goes into the one
    // it grows least.
    static constexpr size_t kMaxDamageRects = 16;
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
    // `opaque`, scaled and drawn, and the damage cleared. Null when the
    // picture has no pixels, else the picture painted: the window's own, or
    // with Into::Platform the platform's frame target where it offers one.
    enum class Into { OwnPicture, Platform };
    cairo_surface_t* repaint(SizeF logical, PointF origin, bool opaque, const Control& content, Draw, Repainted& out,
        Into into = Into::OwnPicture);

    Control* hit(PointF client, PointF* local = nullptr);
    void update_hover(Control*);

    Form& m_form;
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
    int m_update_count = 0;
    std::vector<Control*> m_pending_realign;
    Control* m_focused = nullptr;
    bool m_focus_cue_shown = false;
    Control* m_pressed = nullptr; // the control that took the last press
    Control* m_releasing = nullptr; // the one being released, while it lives
    MouseButton m_pressed_button = MouseButton::Left;
    bool m_press_makes_click = false;
    Control* m_hovered = nullptr;
    int m_modal_result = 0;
    int m_modal_depth = 0;
    // The windows that the innermost modal loop disabled.
    std::vector<Form*> m_disabled;
};

}
