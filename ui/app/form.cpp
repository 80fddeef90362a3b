// Forms: screen operations, the update bracket, mouse routing and handing
// finished frames to the window. What a frame shows is in form_paint.cpp.
#include "ui/app/form.h"

#include "ui/app/application.h"
#include "ui/platform/presentation.h"
#include "ui/tree/extents.h"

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
    if (m_frame)
        cairo_surface_destroy(m_frame);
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
    m_window = m_app->platform().create_window(o);
    m_window->set_bar_colour(bar_colour(m_fill.has_value(), m_fill.value_or(0)));
    if (!m_app->window_icon().empty())
        m_window->set_icon(m_app->window_icon().surface());
}

void Form::set_caption(std::string caption)
{
    if (caption == m_caption)
        return;
    m_caption = std::move(caption);
    if (m_window)
        m_window->set_caption(m_caption);
}

void Form::set_fill(std::optional<Color> fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    if (m_window)
        m_window->set_bar_colour(bar_colour(m_fill.has_value(), m_fill.value_or(0)));
    mark_dirty();
}

SizeF Form::outer_size() const
{
    Margins f = m_window ? m_window->frame_extents() : Margins {};
    if (f == Margins {})
        f = kNominalFrame;
    return { width() + f.left + f.right, height() + f.top + f.bottom };
}

void Form::set_client_size(SizeF size)
{
    set_size(size);
    if (m_window)
        m_window->set_client_size(static_cast<int>(size.width), static_cast<int>(size.height));
}

void Form::show()
{
    if (visible()) {
        if (m_window)
            m_window->show();
        return;
    }
    set_visible(true);
    // A player in full screen stays there from one screen to the next.
    if (m_app && m_window)
        if (const std::optional<bool> full = m_app->fullscreen_carried())
            m_window->set_fullscreen(*full);
    // As on any desktop, the first control in tab order has the focus from
    // the start; its cue stays hidden until the keyboard is used.
    if (!m_focused)
        move_focus(FocusStep::Next);
    // The first frame is ready before the window maps, so it never shows
    // an empty client area.
    mark_dirty();
    if (m_app && m_app->painting())
        present();
    if (m_window)
        m_window->show();
    call_handler(on_show, this);
}

void Form::hide()
{
    if (!visible())
        return;
    set_visible(false);
    // The pointer is over nothing of a hidden window: the hover look ends.
    update_hover(nullptr);
    m_pressed = nullptr;
    drop_pictures();
    if (m_app && m_window)
        m_app->note_fullscreen(m_window->fullscreen());
    if (m_window)
        m_window->hide();
    call_handler(on_hide, this);
}

int Form::show_modal()
{
    Application& app = *m_app;
    show();
    m_modal_result = 0;
    ++m_modal_depth;

    // The windows that were usable when the loop began are not while it runs.
    std::vector<Form*> disabled;
    for (Form* f : app.forms())
        if (f != this && f->visible() && f->window()) {
            f->window()->set_enabled(false);
            disabled.push_back(f);
        }

    while (m_modal_result == 0) {
        if (app.terminated()) {
            m_modal_result = 2;
            break;
        }
        app.step(Application::Wait::Block);
    }
    --m_modal_depth;

    if (visible())
        hide();
    for (Form* f : disabled)
        if (f->window())
            f->window()->set_enabled(true);
    return m_modal_result;
}

void Form::drop_pictures()
{
    if (m_frame)
        cairo_surface_destroy(m_frame);
    m_frame = nullptr;
    mark_dirty();
}

void Form::close()
{
    if (is_modal())
        m_modal_result = 2;
    else if (m_app && m_app->main_form() == this)
        m_app->terminate();
    else
        hide();
}

void Form::end_update()
{
    if (m_update_count == 0 || --m_update_count > 0)
        return;
    // Realigning can ask for more; take the list as it stands each round.
    while (!m_pending_realign.empty()) {
        Control* c = m_pending_realign.back();
        m_pending_realign.pop_back();
        c->do_realign();
    }
}

void Form::request_realign(Control* c)
{
    if (std::find(m_pending_realign.begin(), m_pending_realign.end(), c) == m_pending_realign.end())
        m_pending_realign.push_back(c);
}

namespace {

bool is_within(const Object* o, const Object* subtree)
{
    for (; o; o = o->parent())
        if (o == subtree)
            return true;
    return false;
}

PointF map_from_client(const Control& c, PointF p)
{
    // Walk down from the root to `c`, mapping the point through each box.
    const Control* chain[32];
    int n = 0;
    for (const Control* a = &c; a->parent_control() && n < 32; a = a->parent_control())
        chain[n++] = a;
    for (int i = n - 1; i >= 0; --i)
        p = chain[i]->map_from_parent(p);
    return p;
}

}

void Form::object_destroyed(Object* o)
{
    if (is_within(m_pressed, o))
        m_pressed = nullptr;
    if (is_within(m_releasing, o))
        m_releasing = nullptr;
    if (is_within(m_hovered, o))
        m_hovered = nullptr;
    if (is_within(m_focused, o))
        m_focused = nullptr;
    std::erase_if(m_pending_realign, [o](Control* c) { return is_within(c, o); });
    for (size_t i = 0; i < m_reorder_count;)
        if (is_within(m_reorders[i].parent, o))
            std::swap(m_reorders[i], m_reorders[--m_reorder_count]);
        else
            ++i;
}

namespace {

// Past this share of the frame one full repaint is cheaper than clipping.
constexpr float kFullRepaintShare = 0.5f;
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

// Two areas are painted as one when that paints little more than both:
// a moving control's old and new places, say, but not a title and a picture
// that hangs far below it.
bool worth_merging(const RectF& a, const RectF& b)
{
    const RectF u = unite(a, b);
    return u.width * u.height <= 1.25f * (a.width * a.height + b.width * b.height);
}

}

void Form::add_damage(const RectF& area)
{
    if (m_full_damage)
        return;
    RectF r = intersect(area, { 0, 0, width(), height() });
    if (r.width <= 0 || r.height <= 0)
        return;
    for (RectF& d : m_damage)
        if (worth_merging(d, r)) {
            d = unite(d, r);
            return;
        }
    if (m_damage.size() == kMaxDamageRects) {
        for (const RectF& d : m_damage)
            r = unite(r, d);
        m_damage.assign(1, r);
        return;
    }
    m_damage.push_back(r);
}

void Form::clear_dirty()
{
    m_full_damage = false;
    m_damage.clear();
    m_reorder_count = 0;
}

void Form::note_reorder(const Control& parent, Object* moved, size_t old_index)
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

void Form::settle_reorders()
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

void Form::set_focused(Control* c)
{
    if (c == m_focused)
        return;
    if (m_focused)
        m_focused->focus_changed(false);
    m_focused = c;
    if (m_focused)
        m_focused->focus_changed(true);
}

Control* Form::hit(PointF client, PointF* local)
{
    const auto& kids = children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (Control* c = (*it)->as_control())
            if (Control* found = c->control_at(client, local))
                return found;
    return nullptr;
}

void Form::update_hover(Control* c)
{
    if (c == m_hovered)
        return;
    if (m_hovered)
        m_hovered->mouse_leave();
    m_hovered = c;
    if (m_hovered)
        m_hovered->mouse_enter();
}

void Form::handle_mouse(const PlatformEvent& e, bool second_press_of_double_click)
{
    PointF local;
    switch (e.type) {
    case PlatformEvent::Type::MouseMove:
        update_hover(hit(e.position));
        break;
    case PlatformEvent::Type::MouseLeave:
        update_hover(nullptr);
        break;
    case PlatformEvent::Type::MouseDown:
        if (Control* c = hit(e.position, &local)) {
            m_pressed = c;
            m_pressed_button = e.button;
            m_press_makes_click = !second_press_of_double_click;
            if (c->can_focus())
                set_focused(c);
            c->mouse_down(e.button, local);
        } else {
            call_handler(on_mouse_down, this, e.button, e.position);
        }
        break;
    case PlatformEvent::Type::MouseUp: {
        Control* c = m_pressed;
        if (!c || e.button != m_pressed_button)
            break;
        m_pressed = nullptr;
        m_releasing = c;
        c->mouse_up(e.button, map_from_client(*c, e.position));
        // The release may have freed `c` through a handler.
        const bool alive = m_releasing == c;
        m_releasing = nullptr;
        if (alive && e.button == MouseButton::Left && m_press_makes_click && hit(e.position) == c)
            call_handler(c->on_click, c);
        break;
    }
    default:
        break;
    }
}

void Form::handle_resized(SizeF client)
{
    set_size(held_to_max_area(client));
    mark_dirty();
}

size_t Form::damaged_pixels(PointF origin, float ratio, int w, int h, RectF (&out)[kMaxDamageRects]) const
{
    if (m_full_damage)
        return 0;
    float area = 0;
    for (const RectF& d : m_damage)
        area += d.width * d.height;
    if (area >= kFullRepaintShare * width() * height())
        return 0;
    size_t count = 0;
    for (const RectF& d : m_damage) {
        const PixelRect p = device_pixels({ d.x - origin.x, d.y - origin.y, d.width, d.height }, ratio, w, h);
        if (!p.empty())
            out[count++] = { float(p.x), float(p.y), float(p.width), float(p.height) };
    }
    return count;
}

bool Form::repaint(cairo_surface_t*& image, SizeF logical, PointF origin, bool opaque,
    const Control& content, void (*draw)(cairo_t*, const Control&), RepaintedAreas& out)
{
    const float ratio = m_window->pixel_ratio();
    const int w = device_length(logical.width, ratio);
    const int h = device_length(logical.height, ratio);
    if (w <= 0 || h <= 0)
        return false;
    bool fresh = false;
    if (!image || cairo_image_surface_get_width(image) != w || cairo_image_surface_get_height(image) != h) {
        if (image)
            cairo_surface_destroy(image);
        image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        fresh = true;
    }
    // Whole device pixels around each damaged area.
    out.count = fresh ? 0 : damaged_pixels(origin, ratio, w, h, out.areas);
    const PartialEdges edges = partial_edges(logical, ratio, w, h);
    reach_partial_edges(edges, out.areas, out.count);

    cairo_t* cr = cairo_create(image);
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
    cairo_scale(cr, ratio, ratio);
    draw(cr, content);
    cairo_destroy(cr);
    fill_partial_edges(edges, image);
    cairo_surface_flush(image);
    clear_dirty();
    return true;
}

void Form::present()
{
    settle_reorders();
    if (!dirty() || !m_window || !visible())
        return;
    RepaintedAreas done;
    const bool opaque = m_fill && color_a(*m_fill) >= 1;
    auto draw = [](cairo_t* cr, const Control& form) { static_cast<const Form&>(form).render(cr); };
    if (repaint(m_frame, size(), {}, opaque, *this, draw, done))
        m_window->present(m_frame, done.damage());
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

Form3D::~Form3D()
{
    if (m_layer_image)
        cairo_surface_destroy(m_layer_image);
}

void Form3D::drop_pictures()
{
    if (m_layer_image)
        cairo_surface_destroy(m_layer_image);
    m_layer_image = nullptr;
    Form::drop_pictures();
}

void Form3D::present()
{
    settle_reorders();
    if (!dirty() || !window() || !visible())
        return;
    // The layer is drawn in whole device pixels of its own size at the
    // window's density, then shown 1:1.
    const bool shown = m_layer && m_layer->visible() && m_layer->opacity() > 0;
    const float lw = shown ? std::trunc(m_layer->width()) : 0;
    const float lh = shown ? std::trunc(m_layer->height()) : 0;
    LayerFrame f;
    RepaintedAreas done;
    auto draw = [](cairo_t* cr, const Control& layer) { static_cast<const Layer3D&>(layer).render(cr); };
    if (!shown || !repaint(m_layer_image, { lw, lh }, m_layer->position(), m_layer->opaque(), *m_layer, draw, done)) {
        // Nothing of the layer shows: the view's white alone.
        clear_dirty();
        f.opacity = 0;
        window()->present_layer(nullptr, f);
        return;
    }
    f.box = { m_layer->x(), m_layer->y(), lw, lh };
    f.opacity = std::min(1.0f, m_layer->opacity());
    f.opaque = m_layer->opaque();
    f.damage = done.damage();
    window()->present_layer(m_layer_image, f);
}

}
