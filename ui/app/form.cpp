// Forms: screen operations, the update bracket, mouse routing and handing
// finished frames to the window. What a frame shows is in form_paint.cpp.
#include "ui/app/form.h"

#include "ui/app/application.h"
#include "ui/platform/presentation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace ui {

Form::Form()
{
    set_visible(false);
}

Form::~Form()
{
    // Children go while the form is still a form, so their removal can
    // clear the form's references to them.
    begin_destruction();
    destroy_children();
}

void Form::attach(Application& app)
{
    m_app = &app;
}

void Form::create_window()
{
    WindowOptions o;
    o.kind = window_kind();
    o.caption = m_caption;
    o.client_width = static_cast<int>(width());
    o.client_height = static_cast<int>(height());
    o.resizable = m_border == BorderStyle::Sizeable;
    m_win.set_platform_window(m_app->platform().create_window(o));
    window()->set_bar_colour(bar_colour(m_fill.has_value(), m_fill.value_or(0)));
    if (!m_app->window_icon().empty())
        window()->set_icon(m_app->window_icon().surface());
}

void Form::set_caption(std::string caption)
{
    if (caption == m_caption)
        return;
    m_caption = std::move(caption);
    if (window())
        window()->set_caption(m_caption);
}

void Form::set_fill(std::optional<Color> fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    if (window())
        window()->set_bar_colour(bar_colour(m_fill.has_value(), m_fill.value_or(0)));
    mark_dirty();
}

SizeF Form::outer_size() const
{
    Margins f = window() ? window()->frame_extents() : Margins {};
    if (f == Margins {})
        f = kNominalFrame;
    return { width() + f.left + f.right, height() + f.top + f.bottom };
}

void Form::set_client_size(SizeF size)
{
    set_size(size);
    if (window())
        window()->set_client_size(static_cast<int>(size.width), static_cast<int>(size.height));
}

void Form::show()
{
    if (visible()) {
        if (window())
            window()->show();
        return;
    }
    set_visible(true);
    // A player in full screen stays there from one screen to the next.
    if (m_app && window())
        if (const std::optional<bool> full = m_app->fullscreen_carried())
            window()->set_fullscreen(*full);
    // As on any desktop, the first control in tab order has the focus from
    // the start; its cue stays hidden until the keyboard is used.
    if (!focused())
        move_focus(FocusStep::Next);
    // The first frame is ready before the window maps, so it never shows
    // an empty client area.
    mark_dirty();
    if (m_app && m_app->painting())
        present();
    if (window())
        window()->show();
    call_handler(on_show, this);
}

void Form::hide()
{
    if (!visible())
        return;
    set_visible(false);
    // The pointer is over nothing of a hidden window: the hover look ends.
    m_win.pointer_gone();
    drop_pictures();
    if (m_app && window())
        m_app->note_fullscreen(window()->fullscreen());
    if (window())
        window()->hide();
    call_handler(on_hide, this);
}

int Form::show_modal()
{
    show();
    const int result = m_win.run_modal(*m_app);
    if (visible())
        hide();
    m_win.enable_others();
    return result;
}

void Form::drop_pictures()
{
    m_win.drop_picture();
}

void Form::close()
{
    if (is_modal())
        set_modal_result(2);
    else if (m_app && m_app->main_form() == this)
        m_app->terminate();
    else
        hide();
}

namespace {

// The most pixels that a size report may give a form: more than any
// display shows (8K is 33 million), while a broken report (another client
// may size a window to 32767 x 32767) cannot make a frame of gigabytes.
constexpr double kMaxClientArea = 8192.0 * 8192.0;

// A larger size is scaled down, proportions kept, to that area.
SizeF held_to_max_area(SizeF s)
{
    const double w = std::max(0.0f, s.width);
    const double h = std::max(0.0f, s.height);
    if (w * h <= kMaxClientArea)
        return { float(w), float(h) };
    const double k = std::sqrt(kMaxClientArea / (w * h));
    return { float(std::floor(w * k)), float(std::floor(h * k)) };
}

}

void Form::handle_resized(SizeF client)
{
    set_size(held_to_max_area(client));
    mark_dirty();
}

void Form::present()
{
    const bool opaque = m_fill && color_a(*m_fill) >= 1;
    m_win.present_client([](cairo_t* cr, const Control& form) { static_cast<const Form&>(form).render(cr); }, opaque);
}

// ---- 3D ------------------------------------------------------------------------

Layer3D::Layer3D(Object* owner)
    : Control(owner)
{
}

PointF Layer3D::centre() const
{
    return { x() + std::trunc(width() / 2), y() + std::trunc(height() / 2) };
}

void Layer3D::set_style_lookup(std::string lookup)
{
    if (lookup == m_style_lookup)
        return;
    m_style_lookup = std::move(lookup);
    invalidate();
}

Object* Layer3D::clone_self(Object* owner) const
{
    auto* c = new Layer3D(owner);
    c->copy_control_state(*this);
    c->m_style_lookup = m_style_lookup;
    return c;
}

Form3D::Form3D() = default;

Form3D::~Form3D() = default;

void Form3D::present()
{
    const bool opaque = m_layer && m_layer->opaque();
    m_win.present_layer(m_layer, [](cairo_t* cr, const Control& layer) { static_cast<const Layer3D&>(layer).render(cr); }, opaque);
}

}
