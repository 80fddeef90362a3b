/*
 * Gives SDL's mouse presses the time the X server saw them, on SDL's clock. Each raw X message
 * with a time feeds the shared clock, and a button press also leaves its time pending for the SDL
 * press that follows.
 */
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

// Motion, keys and crossings count too, as more samples for the clock's offset.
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

void restamp_press(SDL_Event& e)
{
    if (e.type == SDL_SYSWMEVENT) {
        if (!e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11)
            return;
        const std::optional<Stamp> stamp = stamp_of(e.syswm.msg->msg.x11.event);
        if (!stamp)
            return;
        const std::lock_guard lock(g_lock);
        // The smallest offset wins: server 1000 read at 5000 gives 4000, so a press at 1200 read
        // late, at 5900, is stamped 5200.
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
    // Used once, so a later press without its own X time keeps SDL's.
    g_press_ms.reset();
}

}
