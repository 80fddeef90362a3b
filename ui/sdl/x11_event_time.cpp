#include "ui/sdl/x11_event_time.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

#include <mutex>

namespace ui::sdl {

namespace {

// The server's time that an X event carries; whether it is a press.
struct Stamp {
    uint32_t ms;
    bool press;
};

std::optional<Stamp> stamp_of(const XEvent& x)
{
    switch (x.type) {
    case ButtonPress:
    case ButtonRelease:
        return Stamp { uint32_t(x.xbutton.time), x.type == ButtonPress };
    case MotionNotify:
        return Stamp { uint32_t(x.xmotion.time), false };
    case KeyPress:
    case KeyRelease:
        return Stamp { uint32_t(x.xkey.time), false };
    case EnterNotify:
    case LeaveNotify:
        return Stamp { uint32_t(x.xcrossing.time), false };
    case PropertyNotify:
        return Stamp { uint32_t(x.xproperty.time), false };
    default:
        return std::nullopt;
    }
}

std::mutex g_lock;
ServerClock g_clock;
// The last press that SDL has not yet made its own event of.
std::optional<uint32_t> g_press_ms;

}

int64_t ServerClock::unwrapped(uint32_t server_ms)
{
    if (!m_seen) {
        m_seen = true;
        m_line_ms = server_ms;
    } else {
        m_line_ms += int32_t(server_ms - m_last_ms);
    }
    m_last_ms = server_ms;
    return m_line_ms;
}

void ServerClock::observe(uint32_t server_ms, uint64_t local_ms)
{
    const bool first = !m_seen;
    const int64_t offset = int64_t(local_ms) - unwrapped(server_ms);
    if (first || offset < m_offset_ms)
        m_offset_ms = offset;
}

std::optional<uint64_t> ServerClock::to_local(uint32_t server_ms)
{
    if (!m_seen)
        return std::nullopt;
    const int64_t local = unwrapped(server_ms) + m_offset_ms;
    return local > 0 ? uint64_t(local) : 0;
}

void restamp_press(SDL_Event& e)
{
    if (e.type == SDL_SYSWMEVENT) {
        if (!e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11)
            return;
        const std::optional<Stamp> stamp = stamp_of(e.syswm.msg->msg.x11.event);
        if (!stamp)
            return;
        const std::lock_guard lock(g_lock);
        g_clock.observe(stamp->ms, SDL_GetTicks64());
        if (stamp->press)
            g_press_ms = stamp->ms;
        return;
    }
    if (e.type != SDL_MOUSEBUTTONDOWN)
        return;
    const std::lock_guard lock(g_lock);
    if (!g_press_ms)
        return;
    if (const std::optional<uint64_t> at = g_clock.to_local(*g_press_ms))
        e.button.timestamp = Uint32(*at);
    g_press_ms.reset();
}

}
