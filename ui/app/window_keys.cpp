// Windows and the keyboard: the focused control takes its keys first, Tab and
// Shift+Tab move the focus through the shown buttons in tab order, and what
// is left goes to the form's own handler. A held key counts once.
#include "ui/app/window.h"

#include "ui/app/form.h"

#include <algorithm>

namespace ui {

namespace {

int tab_order_of(const Control* c)
{
    const auto* b = dynamic_cast<const Button*>(c);
    return b ? b->tab_order() : 0;
}

// Depth first, in child order; a hidden control hides its subtree.
void collect_focusable(const Object& parent, std::vector<Control*>& out)
{
    for (Object* o : parent.children()) {
        Control* c = o->as_control();
        if (!c || !c->visible())
            continue;
        if (c->can_focus())
            out.push_back(c);
        collect_focusable(*c, out);
    }
}

}

void Window::handle_key(const PlatformEvent& e)
{
    if (e.repeat)
        return;
    // Before the focus: Alt+Enter is never a press of the focused button.
    const bool alt = has(e.modifiers, KeyModifiers::Alt);
    if (e.type == PlatformEvent::Type::KeyDown && ((e.key == Key::F11 && !alt) || (e.key == Key::Enter && alt))) {
        toggle_fullscreen();
        return;
    }
    show_focus_cue();
    Control* focused = m_focused && m_focused->is_shown() ? m_focused : nullptr;
    if (e.type == PlatformEvent::Type::KeyUp) {
        // The handler may free the control; nothing touches it after.
        if (focused && focused->key_up(e.key) && focused->on_click)
            focused->on_click(focused);
        return;
    }
    if (focused && focused->key_down(e.key, e.modifiers))
        return;
    if (e.key == Key::Tab) {
        move_focus(has(e.modifiers, KeyModifiers::Shift) ? FocusStep::Previous : FocusStep::Next);
        return;
    }
    if (m_form.on_key_down)
        m_form.on_key_down(&m_form, e.key, e.modifiers);
}

void Window::show_focus_cue()
{
    if (m_focus_cue_shown)
        return;
    m_focus_cue_shown = true;
    if (m_focused)
        m_focused->content_changed();
}

void Window::toggle_fullscreen()
{
    if (!m_platform)
        return;
    m_platform->set_fullscreen(!m_platform->fullscreen());
    // Painted afresh at the density the window now has.
    mark_dirty();
}

void Window::handle_pad(const PlatformEvent& e)
{
    const bool down = e.type == PlatformEvent::Type::PadDown;
    auto as_key = [&](Key key) {
        PlatformEvent k = e;
        k.type = down ? PlatformEvent::Type::KeyDown : PlatformEvent::Type::KeyUp;
        k.key = key;
        k.modifiers = KeyModifiers::None;
        k.repeat = false;
        handle_key(k);
    };
    switch (e.pad) {
    case PadButton::A:
        as_key(Key::Space);
        break;
    case PadButton::B:
        as_key(Key::Escape);
        break;
    case PadButton::Up:
    case PadButton::Left:
        if (down)
            move_focus(FocusStep::Previous);
        break;
    case PadButton::Down:
    case PadButton::Right:
        if (down)
            move_focus(FocusStep::Next);
        break;
    case PadButton::Start:
        if (down && m_form.on_pad_down)
            m_form.on_pad_down(&m_form, e.pad);
        break;
    }
}

void Window::move_focus(FocusStep step)
{
    std::vector<Control*> chain;
    collect_focusable(m_form, chain);
    if (chain.empty())
        return;
    std::stable_sort(chain.begin(), chain.end(),
        [](const Control* a, const Control* b) { return tab_order_of(a) < tab_order_of(b); });
    const auto at = std::find(chain.begin(), chain.end(), m_focused);
    const size_t n = chain.size();
    size_t next;
    if (at == chain.end())
        next = step == FocusStep::Next ? 0 : n - 1;
    else
        next = (size_t(at - chain.begin()) + (step == FocusStep::Next ? 1 : n - 1)) % n;
    set_focused(chain[next]);
}

void Window::control_hidden(Control* c)
{
    for (const Object* o = m_focused; o; o = o->parent())
        if (o == c) {
            set_focused(nullptr);
            return;
        }
}

}
