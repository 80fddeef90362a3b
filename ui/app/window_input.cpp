// Windows and their users: the update bracket, the focus, the routing of
// the mouse to the control under it, and the modal loop.
#include "ui/app/window.h"

#include "ui/app/application.h"
#include "ui/app/form.h"

#include <algorithm>
#include <utility>

namespace ui {

// Brackets nest: the call that brings the count down to zero runs the queued realigns, and an
// extra call at zero does nothing. With the count at 2, the first call leaves 1 and returns, and
// the second reaches 0 and drains the list.
void Window::end_update()
{
    if (m_update_count == 0 || --m_update_count > 0)
        return;
    // Realigning can ask for more; take the list as it stands each round.
    while (!m_pending_realign.empty()) {
        Control* c = m_pending_realign.back();
        // Taken off before the call, so that a new request for the same control during do_realign
        // is queued again and not dropped as a duplicate.
        m_pending_realign.pop_back();
        c->do_realign();
    }
}

void Window::request_realign(Control* c)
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
    // The root has no parent control and is left out of the chain, since the point is already in
    // its coordinates.
    for (const Control* a = &c; a->parent_control() && n < 32; a = a->parent_control())
        chain[n++] = a;
    for (int i = n - 1; i >= 0; --i)
        p = chain[i]->map_from_parent(p);
    return p;
}

}

// Pointers are dropped for the whole subtree of `o`, not just for `o` itself. is_within gives
// false for null, so unset pointers need no check. The parent links must still be intact when this
// runs.
void Window::object_destroyed(Object* o)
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
    // The last entry is swapped into the gap, so the index stays put after a removal and the moved
    // entry is tested next. The order of the entries is not kept.
    for (size_t i = 0; i < m_reorder_count;)
        if (is_within(m_reorders[i].parent, o))
            std::swap(m_reorders[i], m_reorders[--m_reorder_count]);
        else
            ++i;
}

void Window::set_focused(Control* c)
{
    if (c == m_focused)
        return;
    // The old control hears of its loss while m_focused still names it; the new one hears of its
    // gain once it is named.
    if (m_focused)
        m_focused->focus_changed(false);
    m_focused = c;
    if (m_focused)
        m_focused->focus_changed(true);
}

// Searches from the last child to the first, so a later sibling wins where two overlap. Null means
// that no child took the point, and a press there goes to the form's own handler.
Control* Window::hit(PointF client, PointF* local)
{
    const auto& kids = m_form.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (Control* c = (*it)->as_control())
            if (Control* found = c->control_at(client, local))
                return found;
    return nullptr;
}

void Window::update_hover(Control* c)
{
    if (c == m_hovered)
        return;
    if (m_hovered)
        m_hovered->mouse_leave();
    m_hovered = c;
    if (m_hovered)
        m_hovered->mouse_enter();
}

void Window::handle_mouse(const PlatformEvent& e, bool second_press_of_double_click)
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
            call_handler(m_form.on_mouse_down, &m_form, e.button, e.position);
        }
        break;
    case PlatformEvent::Type::MouseUp: {
        Control* c = m_pressed;
        if (!c || e.button != m_pressed_button)
            break;
        m_pressed = nullptr;
        // Keeps watch on `c` while its handler runs: object_destroyed clears m_releasing if the
        // control goes, and the comparison below then fails without reading freed memory.
        m_releasing = c;
        c->mouse_up(e.button, map_from_client(*c, e.position));
        // The release may have freed `c` through a handler.
        const bool alive = m_releasing == c;
        m_releasing = nullptr;
        // `alive` must come first, as the later tests lead to a use of `c`. The release has to
        // land on the pressed control, so dragging off it before letting go makes no click.
        if (alive && e.button == MouseButton::Left && m_press_makes_click && hit(e.position) == c)
            call_handler(c->on_click, c);
        break;
    }
    default:
        break;
    }
}

void Window::pointer_gone()
{
    update_hover(nullptr);
    m_pressed = nullptr;
}

int Window::run_modal(Application& app)
{
    m_modal_result = 0;
    ++m_modal_depth;
    // The windows that were usable when the loop began are not while it runs.
    std::vector<Form*> disabled;
    for (Form* f : app.forms())
        if (f != &m_form && f->visible() && f->window()) {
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
    // The windows are still disabled on return; enable_others turns them on again from this list.
    m_disabled = std::move(disabled);
    return m_modal_result;
}

void Window::enable_others()
{
    // The list is emptied before the walk, so a second call finds nothing to enable.
    for (Form* f : std::exchange(m_disabled, {}))
        if (f->window())
            f->window()->set_enabled(true);
}

}
