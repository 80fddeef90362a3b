// Construction, state and cloning of the control kinds; their drawing lives
// in paint/ (paint_*.cpp, text.cpp and effects.cpp).
#include "ui/tree/controls.h"

#include "ui/tree/tree_host.h"

#include <algorithm>
#include <cmath>

namespace ui {

// ---- Layout ------------------------------------------------------------------

Layout::Layout(Object* owner)
    : Control(owner)
{
    set_kind(Kind::Layout);
}

// Control's destructor still runs after this body and calls invalidate(), when the Layout part is
// already gone. The kind is dropped first so that nothing reached from there takes the object for
// a Layout.
Layout::~Layout() { set_kind(Kind::Other); }

Object* Layout::clone_self(Object* owner) const
{
    // A clone gets its state by direct assignment, not through the setters, so copying causes no
    // damage, no re-alignment and no change of the content version.
    auto* c = new Layout(owner);
    c->copy_control_state(*this);
    return c;
}

// ---- Image -------------------------------------------------------------------

Image::Image(Object* owner)
    : Control(owner)
{
    set_kind(Kind::Image);
    set_hit_test(true);
}

// The picture, text or focus glow may reach past the box: damage that
// while the control still knows it.
Image::~Image()
{
    if (parent())
        invalidate();
    // Has to follow invalidate(): the damage is worked out while the object still counts as an
    // Image.
    set_kind(Kind::Other);
}

void Image::set_bitmap(const Bitmap& bitmap)
{
    if (m_bitmap.same_pixels(bitmap))
        return;
    // content_changed() comes after the new pixels are in: it raises the content version, which
    // tells caches to rebuild, forgets the kept extents and damages the area.
    m_bitmap.assign(bitmap);
    content_changed();
}

void Image::set_wrap_mode(WrapMode mode)
{
    if (mode == m_wrap)
        return;
    m_wrap = mode;
    content_changed();
}

Object* Image::clone_self(Object* owner) const
{
    auto* c = new Image(owner);
    c->copy_control_state(*this);
    c->m_bitmap = m_bitmap;
    c->m_wrap = m_wrap;
    return c;
}

// ---- text ------------------------------------------------------------------

TextControl::TextControl(Object* owner)
    : Control(owner)
{
}

TextControl::~TextControl()
{
    if (parent())
        invalidate();
}

void TextControl::set_text(std::string text)
{
    if (text == m_text)
        return;
    // What is drawn now may reach where the new text will not.
    invalidate();
    m_text = std::move(text);
    content_changed();
}

void TextControl::set_text_settings(const TextSettings& s)
{
    if (s == m_text_settings)
        return;
    // As in set_text(), the area of the old look is damaged before the settings are replaced;
    // content_changed() then damages the area of the new one.
    invalidate();
    m_text_settings = s;
    content_changed();
}

void TextControl::set_styled_settings(StyledSettings s)
{
    if (s == m_styled)
        return;
    invalidate();
    m_styled = s;
    content_changed();
}

void TextControl::copy_text_state(const TextControl& from)
{
    copy_control_state(from);
    m_text = from.m_text;
    m_text_settings = from.m_text_settings;
    m_styled = from.m_styled;
}

// Hands m_block the same text, resolved settings, alignment and box as text_ink() does. A change
// to one belongs in the other too, or the measured ink no longer matches what is drawn.
void TextControl::draw_text(cairo_t* cr, TextAlign align, const RectF& box) const
{
    m_block.draw(cr, m_text, resolved_text(), align, box);
}

RectF TextControl::text_ink(TextAlign align, const RectF& box) const
{
    return m_block.ink(m_text, resolved_text(), align, box);
}

Label::Label(Object* owner)
    : TextControl(owner)
{
    // Hit-testing stays at Control's default, off, so control_at() passes over a label and finds
    // what lies behind it.
    set_kind(Kind::Label);
}

Label::~Label()
{
    // Still whole: what the text covers is known yet.
    if (parent())
        invalidate();
    set_kind(Kind::Other);
}

void Label::set_text_align(TextAlign a)
{
    if (a == m_align)
        return;
    invalidate();
    m_align = a;
    content_changed();
}

Object* Label::clone_self(Object* owner) const
{
    auto* c = new Label(owner);
    c->copy_text_state(*this);
    c->m_align = m_align;
    return c;
}

// ---- shapes ------------------------------------------------------------------

Shape::Shape(Object* owner)
    : Control(owner)
{
    set_hit_test(true);
}

void Shape::set_fill(const Brush& b)
{
    if (b == m_fill)
        return;
    m_fill = b;
    content_changed();
}

void Shape::set_stroke(const Stroke& s)
{
    if (s.enabled == m_stroke.enabled && s.color == m_stroke.color && s.thickness == m_stroke.thickness)
        return;
    m_stroke = s;
    content_changed();
}

void Shape::copy_shape_state(const Shape& from)
{
    copy_control_state(from);
    m_fill = from.m_fill;
    m_stroke = from.m_stroke;
}

Rectangle::Rectangle(Object* owner)
    : Shape(owner)
{
    set_kind(Kind::Rectangle);
}

Rectangle::~Rectangle() { set_kind(Kind::Other); }

void Rectangle::set_radii(float rx, float ry)
{
    if (rx == m_rx && ry == m_ry)
        return;
    m_rx = rx;
    m_ry = ry;
    content_changed();
}

bool Rectangle::one_opaque_colour() const
{
    // The top byte of the colour is its alpha: 0xFF102030 >> 24 gives 0xFF and passes, 0x80102030
    // gives 0x80 and fails. A stroke that is enabled but has no thickness counts as none. Rounded
    // corners fail because the background shows through them.
    return m_fill.kind == Brush::Kind::Solid && m_fill.color >> 24 == 0xFF && !(m_stroke.enabled && m_stroke.thickness > 0)
        && m_rx == 0 && m_ry == 0;
}

// less_later_covers() drops damage that falls under such a box, so a wrong true leaves stale
// pixels on screen. Whatever newly lets the background show through a rectangle has to be ruled
// out here as well. A child of any sort gives false, not just an effect.
bool Rectangle::hides_its_box() const
{
    // Effects are children: none may change how it paints.
    return one_opaque_colour() && opacity() >= 1 && children().empty();
}

Object* Rectangle::clone_self(Object* owner) const
{
    auto* c = new Rectangle(owner);
    c->copy_shape_state(*this);
    c->m_rx = m_rx;
    c->m_ry = m_ry;
    return c;
}

Arc::Arc(Object* owner)
    : Shape(owner)
{
    // An arc starts with no fill; Pie's constructor runs after this one and turns the solid fill
    // back on.
    m_fill.kind = Brush::Kind::None;
}

void Arc::set_angles(float start, float sweep)
{
    if (start == m_start && sweep == m_end)
        return;
    m_start = start;
    // The sweep is stored as passed, not added to the start: set_angles(90, 180) leaves 180 here,
    // not 270.
    m_end = sweep;
    content_changed();
}

Object* Arc::clone_self(Object* owner) const
{
    auto* c = new Arc(owner);
    c->copy_shape_state(*this);
    c->m_start = m_start;
    c->m_end = m_end;
    return c;
}

Pie::Pie(Object* owner)
    : Arc(owner)
{
    m_fill.kind = Brush::Kind::Solid;
}

Object* Pie::clone_self(Object* owner) const
{
    auto* c = new Pie(owner);
    c->copy_shape_state(*this);
    c->m_start = m_start;
    c->m_end = m_end;
    return c;
}

// ---- Button ------------------------------------------------------------------

Button::Button(Object* owner)
    : TextControl(owner)
{
    set_kind(Kind::Button);
    set_hit_test(true);
}

Button::~Button()
{
    if (parent())
        invalidate();
    set_kind(Kind::Other);
}

ButtonState Button::state() const
{
    // The order of these tests is the precedence of the looks. A mouse press shows only while the
    // pointer is over the button: dragged off, it falls through to Focused or Normal, and dragged
    // back it shows as Pressed again. A held key needs no pointer.
    if (m_key_pressed || (m_pressed && m_hovered))
        return ButtonState::Pressed;
    if (m_hovered)
        return ButtonState::Hovered;
    if (shows_focus())
        return ButtonState::Focused;
    return ButtonState::Normal;
}

bool Button::shows_focus() const
{
    const TreeHost* h = host();
    return m_focused && h && h->focus_cue_shown();
}

void Button::mouse_down(MouseButton b, PointF)
{
    if (b != MouseButton::Left || m_pressed)
        return;
    m_pressed = true;
    // The pointer is over the button when it is pressed, whatever moves came before.
    m_hovered = true;
    content_changed();
}

void Button::mouse_up(MouseButton b, PointF p)
{
    if (b != MouseButton::Left || !m_pressed)
        return;
    m_pressed = false;
    // Taken from the release point, so a press that ends outside the box does not leave the button
    // hovered.
    m_hovered = contains_local(p);
    content_changed();
}

void Button::mouse_enter()
{
    if (m_hovered)
        return;
    m_hovered = true;
    content_changed();
}

void Button::mouse_leave()
{
    if (!m_hovered)
        return;
    m_hovered = false;
    content_changed();
}

void Button::focus_changed(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    // A key held on a button that loses the focus clicks nothing.
    if (!focused)
        m_key_pressed.reset();
    content_changed();
}

bool Button::key_down(Key key, KeyModifiers)
{
    if (!presses_button(key))
        return false;
    // Only the first key is remembered. Repeats of it, or a second pressing key, are still
    // reported as taken but change nothing, so a held key does not repaint the button again and
    // again.
    if (!m_key_pressed) {
        m_key_pressed = key;
        content_changed();
    }
    return true;
}

bool Button::key_up(Key key)
{
    // With no key held this is unequal to any key, so a release whose press was dropped by a loss
    // of focus completes no click. Nor does the release of a second key pressed while the first
    // was held.
    if (m_key_pressed != key)
        return false;
    m_key_pressed.reset();
    content_changed();
    return true;
}

Object* Button::clone_self(Object* owner) const
{
    auto* c = new Button(owner);
    c->copy_text_state(*this);
    // Hover, press and focus are left out: they belong to the input this button is receiving, not
    // to its design.
    c->m_tab_order = m_tab_order;
    return c;
}

// ---- effects -------------------------------------------------------------------

Object* GlowEffect::clone_self(Object* owner) const
{
    auto* c = new GlowEffect(owner);
    c->m_color = m_color;
    c->m_softness = m_softness;
    c->m_opacity = m_opacity;
    return c;
}

MonochromeEffect::MonochromeEffect(Object* owner)
    : Object(owner)
{
    set_kind(Kind::Monochrome);
}

Object* MonochromeEffect::clone_self(Object* owner) const
{
    return new MonochromeEffect(owner);
}

// ---- Timer ---------------------------------------------------------------------

namespace {
TimerHost* g_timer_host = nullptr;
}

TimerHost::TimerHost()
{
    g_timer_host = this;
}

TimerHost::~TimerHost()
{
    // The newest host is the current one. An older host destroyed later must not clear the pointer
    // to its successor.
    if (g_timer_host == this)
        g_timer_host = nullptr;
}

TimerHost* TimerHost::current()
{
    return g_timer_host;
}

Timer::Timer(Object* owner)
    : Object(owner)
{
    if (TimerHost* app = TimerHost::current()) {
        // Intervals are in milliseconds, the clock in microseconds. The cast comes before the
        // multiplication because an int would overflow from 2147484 ms, about 36 minutes.
        m_next_due = app->now_us() + static_cast<uint64_t>(m_interval) * 1000;
        app->timer_enabled(this);
    }
}

Timer::~Timer()
{
    // The host was handed this pointer by timer_enabled() and has to be told before it dangles.
    if (m_enabled)
        if (TimerHost* app = TimerHost::current())
            app->timer_disabled(this);
}

void Timer::set_interval(int ms)
{
    // fire() divides by the period, so the interval may never be zero.
    ms = std::max(1, ms);
    if (ms == m_interval)
        return;
    m_interval = ms;
    // A running timer waits one full new interval from now. A stopped one only stores the value;
    // set_enabled() works out the due time later.
    if (m_enabled)
        if (TimerHost* app = TimerHost::current())
            m_next_due = app->now_us() + static_cast<uint64_t>(m_interval) * 1000;
}

void Timer::set_enabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    TimerHost* app = TimerHost::current();
    if (!app)
        return;
    if (on) {
        m_next_due = app->now_us() + static_cast<uint64_t>(m_interval) * 1000;
        app->timer_enabled(this);
    } else {
        app->timer_disabled(this);
    }
}

void Timer::fire(uint64_t now_us)
{
    // Stay on the grid laid down when the timer was enabled; after a stall,
    // skip the missed slots instead of firing them in a burst.
    const uint64_t period = static_cast<uint64_t>(m_interval) * 1000;
    m_next_due += period;
    // With a period of 100000, a due time of 500000 and now at 730000, the line above gives
    // 600000; this adds (130000 / 100000 + 1) * 100000 and lands on 800000. The result is later
    // than now, even when the two were equal.
    if (m_next_due <= now_us)
        m_next_due += ((now_us - m_next_due) / period + 1) * period;
    // Comes last because the handler may change, disable or free this timer: the due time is
    // already set and no member is touched afterwards.
    call_handler(on_timer, this);
}

Object* Timer::clone_self(Object* owner) const
{
    auto* c = new Timer(owner);
    // The constructor may already have registered the copy with the host, so interval and enabled
    // state go through the setters, which keep the host informed. The copy counts from its own
    // creation, not in step with the original.
    c->set_interval(m_interval);
    c->set_enabled(m_enabled);
    c->on_timer = on_timer;
    return c;
}

// ---- FloatAnimation ------------------------------------------------------------

FloatAnimation::FloatAnimation(Object* owner)
    : Object(owner)
{
}

FloatAnimation::~FloatAnimation()
{
    stop();
}

void FloatAnimation::start()
{
    TimerHost* app = TimerHost::current();
    if (!app)
        return;
    m_started = app->now_us();
    // Starting a running animation only rewinds its clock; the host is not told of it twice.
    if (!m_running) {
        m_running = true;
        app->animation_started(this);
    }
    // Shows the first value at once instead of at the next tick. It follows the registration
    // because step() may already call stop(), as it does for a non-looping animation of zero
    // duration.
    step(m_started);
}

void FloatAnimation::stop()
{
    if (!m_running)
        return;
    m_running = false;
    if (TimerHost* app = TimerHost::current())
        app->animation_stopped(this);
}

float FloatAnimation::value_at(double elapsed) const
{
    if (duration <= 0)
        return stop_value;
    const double total = auto_reverse ? 2.0 * duration : duration;
    // With start 0, stop 10, duration 2 and auto_reverse, total is 4. Elapsed 3 is on the way back
    // and gives 10 - 10 * (1 / 2) = 5; when looping, elapsed 5 wraps to 1 and also gives 5.
    // Without loop the time is held at 4, which ends on the start value.
    double t = loop ? std::fmod(std::max(0.0, elapsed), total) : std::clamp(elapsed, 0.0, total);
    if (t <= duration)
        return static_cast<float>(start_value + (stop_value - start_value) * (t / duration));
    return static_cast<float>(stop_value + (start_value - stop_value) * ((t - duration) / duration));
}

void FloatAnimation::step(uint64_t now_us)
{
    Control* target = parent() ? parent()->as_control() : nullptr;
    // Microseconds to seconds, the unit of duration. Both times are unsigned, so now_us must not
    // be earlier than m_started.
    const double elapsed = (now_us - m_started) / 1e6;
    if (target) {
        const float v = value_at(elapsed);
        if (property_name == "Position.Y")
            target->set_y(v);
        else if (property_name == "Position.X")
            target->set_x(v);
        else if (property_name == "Opacity")
            target->set_opacity(v);
        else if (property_name == "RotationAngle")
            target->set_rotation_angle(v);
        else if (property_name == "Width")
            target->set_width(v);
        else if (property_name == "Height")
            target->set_height(v);
    }
    // Tested after the value is set, so the last step lands exactly on the end value. The length
    // must agree with total in value_at().
    if (!loop && elapsed >= (auto_reverse ? 2.0 * duration : duration))
        stop();
}

Object* FloatAnimation::clone_self(Object* owner) const
{
    // The running state and start time are not copied: the clone stands still until its own
    // start().
    auto* c = new FloatAnimation(owner);
    c->property_name = property_name;
    c->start_value = start_value;
    c->stop_value = stop_value;
    c->duration = duration;
    c->auto_reverse = auto_reverse;
    c->loop = loop;
    return c;
}

}
