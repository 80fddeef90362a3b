// The control kinds the screens are built from, and the non-visual children
// (effects, timers, animations) that change how or when their parent draws.
#pragma once

#include "ui/paint/bitmap.h"
#include "ui/paint/color.h"
#include "ui/tree/control.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

// ---- text ------------------------------------------------------------------

enum StyledSetting : uint8_t { ssFamily = 1, ssSize = 2, ssStyle = 4, ssFontColor = 8 };
using StyledSettings = uint8_t;
constexpr StyledSettings kAllStyled = ssFamily | ssSize | ssStyle | ssFontColor;

struct TextSettings {
    std::string family = "DejaVu Sans";
    float size = 11; // em height in logical px
    bool bold = false;
    Color color = claBlack;
    bool operator==(const TextSettings&) const = default;
};

// What the style gives a control for each setting its StyledSettings name.
const TextSettings& style_text_defaults();
// Start-up: looks up the style's fonts on a thread of its own, so that
// fontconfig's first lookup overlaps the making of the windows; the first
// text laid out waits for it. Call from the UI thread, at most once counts.
void look_up_fonts_in_background();
TextSettings resolve_text(const TextSettings& own, StyledSettings styled);

enum class TextAlign { Center, Leading, Trailing };

// Word-wrapped, centred text with an ellipsis for a line that does not fit.
// Keeps its pango layout until the text, font or width changes.
class TextBlock {
public:
    TextBlock();
    ~TextBlock();
    void draw(cairo_t*, const std::string& text, const TextSettings&, TextAlign, const RectF& box) const;
    // The box that drawing the same would cover with ink, in the same space;
    // empty for no text.
    RectF ink(const std::string& text, const TextSettings&, TextAlign, const RectF& box) const;

private:
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

// ---- kinds -------------------------------------------------------------------

// A transparent container.
class Layout : public Control {
public:
    explicit Layout(Object* owner = nullptr);
    ~Layout() override;
protected:
    Object* clone_self(Object* owner) const override;
};

enum class WrapMode { Center, Stretch, Fit };

class Image : public Control {
public:
    explicit Image(Object* owner = nullptr);
    ~Image() override;
    const Bitmap& bitmap() const { return m_bitmap; }
    void set_bitmap(const Bitmap& bitmap);
    WrapMode wrap_mode() const { return m_wrap; }
    void set_wrap_mode(WrapMode mode);
    // Where the picture lands in local coordinates under the current mode.
    RectF picture_rect() const;
    void paint(cairo_t*) const override;
    // The device pixels that painting under `m` with OVER leaves opaque,
    // whatever lies beneath: empty when it does not say.
    RectF opaque_cover(const cairo_matrix_t& m) const;
protected:
    Object* clone_self(Object* owner) const override;
private:
    Bitmap m_bitmap;
    WrapMode m_wrap = WrapMode::Fit;
};

// What labels and buttons share: a text in settings of their own or the
// style's, drawn by a cached text block. The text may reach past the box, so
// the control damages it while it still knows it.
class TextControl : public Control {
public:
    explicit TextControl(Object* owner = nullptr);
    ~TextControl() override;
    const std::string& text() const { return m_text; }
    void set_text(std::string text);
    const TextSettings& text_settings() const { return m_text_settings; }
    void set_text_settings(const TextSettings& s);
    StyledSettings styled_settings() const { return m_styled; }
    void set_styled_settings(StyledSettings s);
    // The settings the text is drawn in.
    TextSettings resolved_text() const { return resolve_text(m_text_settings, m_styled); }
protected:
    void copy_text_state(const TextControl& from);
    void draw_text(cairo_t*, TextAlign, const RectF& box) const;
    RectF text_ink(TextAlign, const RectF& box) const;
private:
    std::string m_text;
    TextSettings m_text_settings;
    StyledSettings m_styled = kAllStyled;
    TextBlock m_block;
};

class Label : public TextControl {
public:
    explicit Label(Object* owner = nullptr);
    ~Label() override;
    TextAlign text_align() const { return m_align; }
    void set_text_align(TextAlign a);
    void paint(cairo_t*) const override;
    // What painting the label covers: its text's ink, not its box.
    RectF ink_box() const { return text_ink(m_align, { 0, 0, width(), height() }); }
protected:
    Object* clone_self(Object* owner) const override;
private:
    TextAlign m_align = TextAlign::Leading;
};

struct GradientStop {
    Color color;
    float offset;
    bool operator==(const GradientStop&) const = default;
};

struct Brush {
    enum class Kind { None, Solid, Linear } kind = Kind::Solid;
    Color color = 0xFFE0E0E0;
    PointF start { 0, 0.5f };
    PointF stop { 1, 0.5f };
    std::vector<GradientStop> stops;
    // Sets the brush as the source for a box of w x h.
    void apply(cairo_t*, double w, double h) const;
    bool operator==(const Brush&) const = default;
};

struct Stroke {
    bool enabled = true;
    Color color = claBlack;
    float thickness = 1;
};

// The shapes share the fill, the stroke and the inset-by-half-stroke box.
class Shape : public Control {
public:
    explicit Shape(Object* owner = nullptr);
    const Brush& fill() const { return m_fill; }
    void set_fill(const Brush& b);
    const Stroke& stroke() const { return m_stroke; }
    void set_stroke(const Stroke& s);
    RectF stroke_box() const;
protected:
    void copy_shape_state(const Shape& from);
    Brush m_fill;
    Stroke m_stroke;
};

class Rectangle : public Shape {
public:
    explicit Rectangle(Object* owner = nullptr);
    ~Rectangle() override;
    float x_radius() const { return m_rx; }
    float y_radius() const { return m_ry; }
    void set_radii(float rx, float ry);
    void paint(cairo_t*) const override;
    // The device pixels that painting under `m` with OVER leaves opaque,
    // whatever lies beneath: empty when it does not say.
    RectF opaque_cover(const cairo_matrix_t& m) const;
    // Whether painting under `m` copies a drawing kept from before.
    bool keeps_drawing(const cairo_matrix_t& m) const;
    // One opaque colour filling square corners, with no stroke.
    bool one_opaque_colour() const;
    // Whether, unturned, it paints its whole box in that colour and nothing
    // else: what it covers is hidden wherever it lies.
    bool hides_its_box() const;
protected:
    Object* clone_self(Object* owner) const override;
private:
    float m_rx = 0;
    float m_ry = 0;
};

// An arc of the inscribed ellipse; angles in degrees from +x, clockwise.
class Arc : public Shape {
public:
    explicit Arc(Object* owner = nullptr);
    float start_angle() const { return m_start; }
    float end_angle() const { return m_end; }
    void set_angles(float start, float sweep);
    void paint(cairo_t*) const override;
protected:
    Object* clone_self(Object* owner) const override;
    float m_start = 0;
    float m_end = 90;
};

class Pie : public Arc {
public:
    explicit Pie(Object* owner = nullptr);
    void paint(cairo_t*) const override;
protected:
    Object* clone_self(Object* owner) const override;
};

// The face a button wears. Focused: lit, as hovered, with the focus glow;
// a hovered or pressed button that has the focus wears the glow too
// (Button::shows_focus).
enum class ButtonState { Normal, Hovered, Pressed, Focused };

class Button : public TextControl {
public:
    explicit Button(Object* owner = nullptr);
    ~Button() override;
    int tab_order() const { return m_tab_order; }
    void set_tab_order(int order) { m_tab_order = order; }
    ButtonState state() const;
    bool focused() const { return m_focused; }
    // It has the focus and its form shows the focus cue: the glow is drawn,
    // whatever the pointer does.
    bool shows_focus() const;

    void paint(cairo_t*) const override;
    void mouse_down(MouseButton, PointF) override;
    void mouse_up(MouseButton, PointF) override;
    void mouse_enter() override;
    void mouse_leave() override;
    void focus_changed(bool focused) override;
    bool can_focus() const override { return true; }
    // Space or Enter: pressed while held, a click on release.
    bool key_down(Key, KeyModifiers) override;
    bool key_up(Key) override;
protected:
    Object* clone_self(Object* owner) const override;
private:
    int m_tab_order = 0;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_focused = false;
    std::optional<Key> m_key_pressed;
};

// ---- effects -----------------------------------------------------------------

// A blurred, tinted copy of the parent's own drawing, painted behind it.
class GlowEffect : public Object {
public:
    explicit GlowEffect(Object* owner = nullptr);
    Color color() const { return m_color; }
    void set_color(Color c) { m_color = c; }
    float softness() const { return m_softness; }
    void set_softness(float s);
    float opacity() const { return m_opacity; }
    void set_opacity(float o) { m_opacity = o; }
    // How far the halo may reach beyond the parent's box.
    int reach() const { return static_cast<int>(m_softness * 23) + 4; }
    // Paints the halo of `target` (its own drawing only) in its local space;
    // the blur is cached until the target's drawing or size changes.
    void paint_behind(cairo_t*, const Control& target) const;
    ~GlowEffect() override;
protected:
    Object* clone_self(Object* owner) const override;
private:
    Color m_color = claGold;
    float m_softness = 0.4f;
    float m_opacity = 1;
    struct Cache;
    mutable std::unique_ptr<Cache> m_cache;
};

// Draws the parent in Rec. 709 grey, alpha kept.
class MonochromeEffect : public Object {
public:
    explicit MonochromeEffect(Object* owner = nullptr);
    ~MonochromeEffect() override { set_kind(Kind::Other); }
protected:
    Object* clone_self(Object* owner) const override;
};

// ---- time --------------------------------------------------------------------

// Fires on_timer every interval while enabled, on the UI thread, on a grid
// anchored at the moment it was enabled: no drift, and a stall gives one late
// tick rather than a burst.
class Timer : public Object {
public:
    explicit Timer(Object* owner = nullptr);
    ~Timer() override;
    int interval() const { return m_interval; }
    void set_interval(int ms);
    bool enabled() const { return m_enabled; }
    void set_enabled(bool on);
    NotifyEvent on_timer;

    // For the event loop.
    uint64_t next_due_us() const { return m_next_due; }
    void fire(uint64_t now_us);
protected:
    Object* clone_self(Object* owner) const override;
private:
    int m_interval = 1000;
    bool m_enabled = true;
    uint64_t m_next_due = 0;
};

// Drives one float property of its parent from start to stop over the
// duration, recomputed from the real elapsed time on every clock step.
class FloatAnimation : public Object {
public:
    explicit FloatAnimation(Object* owner = nullptr);
    ~FloatAnimation() override;
    std::string property_name; // "Position.X", "Position.Y", "Opacity", "RotationAngle", "Width", "Height"
    float start_value = 0;
    float stop_value = 0;
    float duration = 0.2f; // seconds
    bool auto_reverse = false;
    bool loop = false;
    bool enabled() const { return m_running; }
    void start();
    void stop();
    // The value at `elapsed` seconds since the start.
    float value_at(double elapsed) const;
    void step(uint64_t now_us);
protected:
    Object* clone_self(Object* owner) const override;
private:
    bool m_running = false;
    uint64_t m_started = 0;
};


// dynamic_cast for the kinds that painting asks about, by Object::kind():
// none of them has subclasses.
template<class T> inline constexpr Object::Kind kind_of = Object::Kind::Other;
template<> inline constexpr Object::Kind kind_of<Image> = Object::Kind::Image;
template<> inline constexpr Object::Kind kind_of<Label> = Object::Kind::Label;
template<> inline constexpr Object::Kind kind_of<Button> = Object::Kind::Button;
template<> inline constexpr Object::Kind kind_of<GlowEffect> = Object::Kind::Glow;
template<> inline constexpr Object::Kind kind_of<MonochromeEffect> = Object::Kind::Monochrome;
template<> inline constexpr Object::Kind kind_of<Rectangle> = Object::Kind::Rectangle;
template<> inline constexpr Object::Kind kind_of<Layout> = Object::Kind::Layout;

template<class T>
const T* kind_cast(const Object* o)
{
    static_assert(kind_of<T> != Object::Kind::Other);
    return o && o->kind() == kind_of<T> ? static_cast<const T*>(o) : nullptr;
}

}
