// A window and the root of its control tree. The client area is the form's
// own box; the frame comes from the window system.
#pragma once

#include "ui/app/window.h"
#include "ui/platform/platform.h"
#include "ui/tree/controls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Application;

enum class BorderStyle { Sizeable, Single };

using MouseEvent = std::function<void(Object* sender, MouseButton, PointF)>;
using KeyEvent = std::function<void(Object* sender, Key, KeyModifiers)>;
using PadEvent = std::function<void(Object* sender, PadButton)>;

// Frame allowance when the window system reports no frame, so that the
// outer size at the start size is 400 x 606.
constexpr Margins kNominalFrame { 8, 31, 8, 8 };

class Form : public Control {
public:
    Form();
    ~Form() override;

    const std::string& caption() const { return m_caption; }
    void set_caption(std::string caption);
    std::optional<Color> fill() const { return m_fill; }
    void set_fill(std::optional<Color> fill);
    BorderStyle border_style() const { return m_border; }
    void set_border_style(BorderStyle b) { m_border = b; }
    virtual WindowKind window_kind() const { return WindowKind::Raster; }

    // The whole window, frame and caption bar included.
    SizeF outer_size() const;
    // Sets the client size (the form's own size) and the window's.
    void set_client_size(SizeF size);

    NotifyEvent on_create;
    NotifyEvent on_destroy;
    NotifyEvent on_show;
    NotifyEvent on_hide;
    MouseEvent on_mouse_down;
    // A key that neither the focused control nor focus travel took.
    KeyEvent on_key_down;
    // A controller button that neither the focus nor its keys took (Start).
    PadEvent on_pad_down;

    // Screen operations.
    void show();
    void hide();
    int show_modal();
    void close();
    bool is_modal() const { return m_win.is_modal(); }
    int modal_result() const { return m_win.modal_result(); }
    void set_modal_result(int r) { m_win.set_modal_result(r); }

    // A counted bracket: re-alignment requested inside it runs once when the
    // count returns to zero.
    void begin_update() { m_win.begin_update(); }
    void end_update() { m_win.end_update(); }
    bool updating() const { return m_win.updating(); }

    // Painting: every visible change of the tree adds the area it touched;
    // the next frame repaints only those areas, or everything.
    bool dirty() const { return m_win.dirty(); }
    void mark_dirty() { m_win.mark_dirty(); }
    void add_damage(const RectF& client_area) { m_win.add_damage(client_area); }
    void clear_dirty() { m_win.clear_dirty(); }
    // Children of `parent` changed their paint order since the last paint:
    // `moved` went to the front from `old_index`.
    void note_reorder(const Control& parent, Object* moved, size_t old_index) { m_win.note_reorder(parent, moved, old_index); }
    // Turns the paint-order changes since the last paint into damage.
    void settle_reorders() { m_win.settle_reorders(); }
    // Paints the client area into `target` (client size times the ratio).
    virtual void render(cairo_t* target) const;
    // Paints when dirty and hands the frame to the window.
    virtual void present();

    PlatformWindow* window() const { return m_win.platform_window(); }
    Application* application() const { return m_app; }

    // The control that has the keyboard focus, if any.
    Control* focused() const { return m_win.focused(); }
    void set_focused(Control* c) { m_win.set_focused(c); }
    // Whether the focused control shows that it has the focus: not until
    // the keyboard is first used in the window, so that a window used with
    // the mouse alone looks as if nothing had the focus.
    bool focus_cue_shown() const { return m_win.focus_cue_shown(); }
    void show_focus_cue() { m_win.show_focus_cue(); }

    // Routing of the platform's mouse events (client coordinates).
    void handle_mouse(const PlatformEvent& e, bool second_press_of_double_click) { m_win.handle_mouse(e, second_press_of_double_click); }
    // Routing of the keyboard: repeats are dropped; the focused, shown
    // control first, then Tab and Shift+Tab, then on_key_down.
    void handle_key(const PlatformEvent& e) { m_win.handle_key(e); }
    // Routing of a game controller: A is Space and B is Escape, with all
    // that those keys do; the directions move the focus as Tab and
    // Shift+Tab do; the rest goes to on_pad_down.
    void handle_pad(const PlatformEvent& e) { m_win.handle_pad(e); }
    // Moves the focus to the next (or previous) shown button in tab order,
    // round the end.
    using FocusStep = Window::FocusStep;
    void move_focus(FocusStep step) { m_win.move_focus(step); }
    // F11 and Alt+Enter: into full screen, or back.
    void toggle_fullscreen() { m_win.toggle_fullscreen(); }
    // A window-system resize of the client area.
    void handle_resized(SizeF client);

protected:
    // The window the tree is shown in.
    Window m_win { *this };
    Object* clone_self(Object*) const override { return nullptr; }
    // Builds the control tree; the application calls it after setting the
    // program-wide reference and before the creation handler.
    virtual void build() { }
    TreeHost* as_host() override { return &m_win; }
    // A hidden window keeps no pictures of its own: the next showing paints
    // it afresh anyway.
    void drop_pictures();

private:
    friend class Application;
    void attach(Application&);
    void create_window();

    std::string m_caption;
    std::optional<Color> m_fill;
    BorderStyle m_border = BorderStyle::Sizeable;
    Application* m_app = nullptr;
    bool m_shown_once = false;
};

// The layer of a 3D window: a 2D surface of its own size, drawn off-screen
// and shown pixel for pixel. Its Position is its centre.
class Layer3D : public Control {
public:
    explicit Layer3D(Object* owner = nullptr);
    // The style's look put under the children; one the style lacks ("", say)
    // leaves the layer clear where no child draws.
    const std::string& style_lookup() const { return m_style_lookup; }
    void set_style_lookup(std::string lookup);
    // The look covers the whole layer with opaque pixels.
    bool opaque() const;
    PointF centre() const;
    // Paints the look and the children into `target` (layer size), over
    // what is there.
    void render(cairo_t* target) const;
protected:
    Object* clone_self(Object* owner) const override;
private:
    std::string m_style_lookup = "backgroundstyle";
};

// A window that is a 3D view whose only content is one screen-projected layer.
class Form3D : public Form {
public:
    Form3D();
    ~Form3D() override;
    WindowKind window_kind() const override { return WindowKind::View3D; }
    Layer3D* layer() const { return m_layer; }
    void render(cairo_t* target) const override;
    void present() override;
protected:
    // Call from build() once the layer exists.
    void set_layer(Layer3D* layer) { m_layer = layer; }
private:
    Layer3D* m_layer = nullptr;
};

}
