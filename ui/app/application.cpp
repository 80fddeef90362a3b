#include "ui/app/application.h"

#include "ui/tree/controls.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace ui {

namespace {

Application* g_current = nullptr;
uint64_t g_serials = 0;

// A press of the same button within this time and distance (on the screen)
// of the one before is the second press of a double click, even when a
// window came or went between them.
constexpr uint64_t kDoubleClickUs = 500'000;
constexpr float kDoubleClickDistance = 4;

}

Application::Application(Platform& platform)
    : m_platform(platform)
    , m_serial(++g_serials)
{
    g_current = this;
}

Application::~Application()
{
    finish();
    if (g_current == this)
        g_current = nullptr;
}

Application* Application::current()
{
    return g_current;
}

void Application::adopt(Form* form)
{
    form->attach(*this);
    m_forms.push_back(form);
}

void Application::initialize()
{
    for (auto& make : m_factories) {
        Form* form = make(*this);
        form->build();
        form->create_window();
        call_handler(form->on_create, form);
    }
    if (Form* main = main_form())
        main->show();
}

int Application::run()
{
    initialize();
    while (!m_terminated)
        step(Wait::Block);
    finish();
    return 0;
}

void Application::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    for (size_t i = m_forms.size(); i-- > 0;) {
        Form* form = m_forms[i];
        guarded([form] {
            call_handler(form->on_destroy, form);
        });
        delete form;
        if (i < m_references.size())
            m_references[i]();
    }
    m_forms.clear();
}

void Application::terminate()
{
    m_terminated = true;
    while (!m_timers.empty())
        m_timers.back()->set_enabled(false);
    while (!m_animations.empty())
        m_animations.back()->stop();
}

void Application::guarded(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        m_platform.show_message("Skitterlark", e.what());
    } catch (...) {
        m_platform.show_message("Skitterlark", "An unknown error occurred.");
    }
}

std::optional<uint64_t> Application::next_deadline() const
{
    std::optional<uint64_t> due;
    for (const Timer* t : m_timers)
        if (!due || t->next_due_us() < *due)
            due = t->next_due_us();
    if (any_animation_shown() && (!due || m_next_animation_step < *due))
        due = m_next_animation_step;
    if (m_painting && any_dirty() && (!due || m_last_frame_us + frame_gap() < *due))
        due = m_last_frame_us + frame_gap();
    return due;
}

void Application::step(Wait wait)
{
    // Events an outer turn took come before anything newer.
    if (m_pending_head == m_pending.size()) {
        PlatformEvent e;
        const bool got = wait == Wait::Block ? m_platform.wait_event(e, next_deadline()) : m_platform.poll_event(e);
        if (got)
            dispatch(e);
    }
    dispatch_pending_then_due();
}

void Application::process_messages()
{
    dispatch_pending_then_due();
}

void Application::dispatch_pending_then_due()
{
    // A timer due when the turn begins fires in it; one that falls due
    // while the events are handled waits for the next turn.
    const uint64_t now = now_us();
    dispatch_pending();
    if (m_terminated)
        return;
    fire_due_timers(now);
    step_animations();
    paint_dirty_forms();
}

void Application::dispatch_pending()
{
    m_platform.take_pending(m_pending);
    const uint64_t end = m_dispatched_count + (m_pending.size() - m_pending_head);
    while (m_dispatched_count < end && m_pending_head < m_pending.size() && !m_terminated) {
        // A copy: a handler's nested turn may add to the list.
        const PlatformEvent e = m_pending[m_pending_head++];
        ++m_dispatched_count;
        dispatch(e);
    }
    if (m_pending_head == m_pending.size()) {
        m_pending.clear();
        m_pending_head = 0;
    }
}

Form* Application::form_of(PlatformWindow* w) const
{
    for (Form* f : m_forms)
        if (f->window() == w)
            return f;
    return nullptr;
}

bool Application::second_press(const PlatformEvent& e)
{
    // By when the presses happened: two that waited through a stall are
    // handled together, however far apart they came.
    const uint64_t now = e.time_us != 0 ? e.time_us : now_us();
    const PointF origin = e.window->screen_origin();
    const PointF at { origin.x + e.position.x, origin.y + e.position.y };
    const bool second = m_any_press && !m_last_press_was_double && e.button == m_last_press_button
        && now - m_last_press_us <= kDoubleClickUs && std::abs(at.x - m_last_press_at.x) <= kDoubleClickDistance
        && std::abs(at.y - m_last_press_at.y) <= kDoubleClickDistance;
    m_any_press = true;
    m_last_press_button = e.button;
    m_last_press_us = now;
    m_last_press_at = at;
    m_last_press_was_double = second;
    return second;
}

void Application::dispatch(const PlatformEvent& e)
{
    if (e.type == PlatformEvent::Type::Quit) {
        terminate();
        return;
    }
    Form* form = form_of(e.window);
    if (!form)
        return;
    // Input goes to the window that routes it; the form takes the rest.
    Window& window = form->m_win;
    switch (e.type) {
    case PlatformEvent::Type::MouseDown: {
        m_pressed_since_frame = true;
        const bool second = second_press(e);
        guarded([&] { window.handle_mouse(e, second); });
        break;
    }
    case PlatformEvent::Type::MouseUp:
    case PlatformEvent::Type::MouseMove:
    case PlatformEvent::Type::MouseLeave:
        guarded([&] { window.handle_mouse(e, false); });
        break;
    case PlatformEvent::Type::KeyDown:
        m_pressed_since_frame = m_pressed_since_frame || !e.repeat;
        [[fallthrough]];
    case PlatformEvent::Type::KeyUp:
        guarded([&] { window.handle_key(e); });
        break;
    case PlatformEvent::Type::PadDown:
        m_pressed_since_frame = true;
        [[fallthrough]];
    case PlatformEvent::Type::PadUp:
        guarded([&] { window.handle_pad(e); });
        break;
    case PlatformEvent::Type::CloseRequest:
        guarded([&] { form->close(); });
        break;
    case PlatformEvent::Type::Resized:
        guarded([&] { form->handle_resized(e.size); });
        break;
    case PlatformEvent::Type::Exposed:
        form->mark_dirty();
        break;
    default:
        break;
    }
}

void Application::fire_due_timers(uint64_t now)
{
    // A handler may switch timers on or off; indices stay valid, and a timer
    // already fired is not due again in this pass.
    for (size_t i = 0; i < m_timers.size() && !m_terminated; ++i) {
        Timer* t = m_timers[i];
        if (t->next_due_us() <= now)
            guarded([t, now] { t->fire(now); });
    }
}

void Application::step_animations()
{
    if (m_animations.empty())
        return;
    const uint64_t now = now_us();
    if (now < m_next_animation_step)
        return;
    m_next_animation_step = now + kAnimationStepUs;
    // An animation of a hidden screen waits: its value comes from the time
    // elapsed, so it is right again on the first step after the screen shows.
    for (size_t i = 0; i < m_animations.size(); ++i)
        if (animates_shown(*m_animations[i]))
            m_animations[i]->step(now);
}

bool Application::animates_shown(const FloatAnimation& a)
{
    const Control* target = a.parent() ? a.parent()->as_control() : nullptr;
    return target && target->is_shown();
}

bool Application::any_animation_shown() const
{
    for (const FloatAnimation* a : m_animations)
        if (animates_shown(*a))
            return true;
    return false;
}

bool Application::any_dirty() const
{
    for (const Form* f : m_forms)
        if (f->visible() && f->dirty())
            return true;
    return false;
}

void Application::paint_dirty_forms()
{
    // Paint-order changes that cancel out leave nothing to paint.
    for (Form* f : m_forms)
        if (f->visible())
            f->settle_reorders();
    if (!m_painting || !any_dirty())
        return;
    const uint64_t now = now_us();
    if (now < m_last_frame_us + frame_gap())
        return;
    m_last_frame_us = now;
    m_pressed_since_frame = false;
    for (Form* f : m_forms)
        if (f->visible() && f->dirty())
            f->present();
}

void Application::timer_enabled(Timer* t)
{
    if (std::find(m_timers.begin(), m_timers.end(), t) == m_timers.end())
        m_timers.push_back(t);
}

void Application::timer_disabled(Timer* t)
{
    std::erase(m_timers, t);
}

void Application::animation_started(FloatAnimation* a)
{
    if (m_animations.empty())
        m_next_animation_step = now_us() + kAnimationStepUs;
    if (std::find(m_animations.begin(), m_animations.end(), a) == m_animations.end())
        m_animations.push_back(a);
}

void Application::animation_stopped(FloatAnimation* a)
{
    std::erase(m_animations, a);
}

}
