/*
 * Runs the event loop and owns the forms from adopt until finish deletes them. Each turn takes an
 * event, routes it to the form whose window it names, drains a bounded number of waiting events,
 * then fires timers, steps animations and paints. next_deadline looks at the same due times as
 * those last three stages, so a blocking wait can end when one of them has work. Input and timer
 * handlers run inside guarded, which turns an exception into a message and lets the loop go on.
 */
#include "ui/application.h"

#include "ui/controls.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace ui {

namespace {

Application* g_current = nullptr;

// A second press within this time and distance of the first, in the same
// window, is the second press of a double click.
constexpr uint64_t kDoubleClickUs = 500'000;
constexpr float kDoubleClickDistance = 4;

// Events already waiting that one turn of the loop handles before painting.
constexpr int kDrainLimit = 64;

}

Application::Application(Platform& platform)
    : m_platform(platform)
{
    g_current = this;
}

Application::~Application()
{
    // Done before g_current is cleared, so that on_destroy handlers can still reach the
    // application through current().
    finish();
    if (g_current == this)
        g_current = nullptr;
}

Application* Application::current()
{
    return g_current;
}

// Takes ownership of the form. Its place in m_forms matters too: finish uses the same index to
// pick the callback in m_references.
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
        if (form->on_create)
            form->on_create(form);
    }
    // Comes after the loop, so every factory's form has its window and has run on_create before
    // the main one appears.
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
    // Set before any handler runs, so a call from on_destroy returns at once, as does the
    // destructor's call after run has finished.
    m_finished = true;
    // The last form adopted goes first. The reference callback runs only after its form is
    // deleted, and an exception in on_destroy does not stop the deletion.
    for (size_t i = m_forms.size(); i-- > 0;) {
        Form* form = m_forms[i];
        guarded([form] {
            if (form->on_destroy)
                form->on_destroy(form);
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
    // The loop ends only because switching a timer off takes it out of m_timers through
    // timer_disabled. Taking the last entry each time avoids walking a list that shrinks
    // underneath. The animations below work the same way.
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

// Gives the earliest moment at which a turn would have work, or nothing when only an event can
// bring some. With timers due at 900 and 700 and an animation step at 800, the result is 700.
std::optional<uint64_t> Application::next_deadline() const
{
    std::optional<uint64_t> due;
    for (const Timer* t : m_timers)
        if (!due || t->next_due_us() < *due)
            due = t->next_due_us();
    // Animations of hidden controls are left out, since step_animations would pass over them and
    // the wake-up would be wasted.
    if (any_animation_shown() && (!due || m_next_animation_step < *due))
        due = m_next_animation_step;
    // With painting off, dirty forms set no deadline; otherwise the loop would keep waking for
    // frames that paint_dirty_forms refuses to draw.
    if (m_painting && any_dirty() && (!due || m_last_frame_us + kMinFrameUs < *due))
        due = m_last_frame_us + kMinFrameUs;
    return due;
}

void Application::step(Wait wait)
{
    PlatformEvent e;
    const bool got = wait == Wait::Block ? m_platform.wait_event(e, next_deadline()) : m_platform.poll_event(e);
    if (got)
        dispatch(e);
    dispatch_pending_then_due();
}

void Application::process_messages()
{
    dispatch_pending_then_due();
}

void Application::dispatch_pending_then_due()
{
    PlatformEvent e;
    for (int i = 0; i < kDrainLimit && !m_terminated && m_platform.poll_event(e); ++i)
        dispatch(e);
    // Once terminated, no timer, animation or paint runs, even if the quit came in the middle of
    // the drain.
    if (m_terminated)
        return;
    fire_due_timers();
    step_animations();
    paint_dirty_forms();
}

Form* Application::form_of(PlatformWindow* w) const
{
    for (Form* f : m_forms)
        if (f->window() == w)
            return f;
    return nullptr;
}

// A press that completed a double click cannot start another. Four quick presses on one spot give
// false, true, false, true. The distance is tested on each axis alone, so a press 4 to the right
// and 4 down still counts.
bool Application::second_press(const PlatformEvent& e)
{
    const uint64_t now = now_us();
    const bool second = !m_last_press_was_double && e.window == m_last_press_window && now - m_last_press_us <= kDoubleClickUs
        && std::abs(e.position.x - m_last_press_at.x) <= kDoubleClickDistance
        && std::abs(e.position.y - m_last_press_at.y) <= kDoubleClickDistance;
    m_last_press_window = e.window;
    m_last_press_us = now;
    m_last_press_at = e.position;
    m_last_press_was_double = second;
    return second;
}

void Application::dispatch(const PlatformEvent& e)
{
    // Handled before the form lookup, because quitting does not depend on a window.
    if (e.type == PlatformEvent::Type::Quit) {
        terminate();
        return;
    }
    Form* form = form_of(e.window);
    if (!form)
        return;
    switch (e.type) {
    case PlatformEvent::Type::MouseDown: {
        const bool second = second_press(e);
        guarded([&] { form->handle_mouse(e, second); });
        break;
    }
    case PlatformEvent::Type::MouseUp:
    case PlatformEvent::Type::MouseMove:
    case PlatformEvent::Type::MouseLeave:
        guarded([&] { form->handle_mouse(e, false); });
        break;
    case PlatformEvent::Type::KeyDown:
    case PlatformEvent::Type::KeyUp:
        guarded([&] { form->handle_key(e); });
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

void Application::fire_due_timers()
{
    // Read once, so every timer in the pass is measured against the same moment, however long the
    // handlers take.
    const uint64_t now = now_us();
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
    // Counted from now and not from the missed deadline, so a late turn makes one step and not a
    // burst of them.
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
    if (!m_painting || !any_dirty())
        return;
    const uint64_t now = now_us();
    // Too early for a new frame: the forms stay dirty, and next_deadline asks for a wake-up when
    // the interval is over.
    if (now < m_last_frame_us + kMinFrameUs)
        return;
    m_last_frame_us = now;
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
    // With no animation running the stored step time is stale, so the first one waits a full
    // interval. Later ones join the rhythm already going.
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
