// When X11 input happened. SDL stamps an event when it takes it from the
// window system: after a stall (a slow frame, a stopped process) every
// press waiting in the X server gets the same stamp. The server stamps
// input as it happens, on a clock of its own: milliseconds in 32 bits,
// wrapping every 49.7 days.
#pragma once

#include <cstdint>
#include <optional>

union SDL_Event;

namespace ui::sdl {

// The server's clock on another (SDL's milliseconds). Delivery only ever
// adds delay, so the smallest difference seen between the other clock at
// delivery and the server's stamp is the best estimate of their offset.
class ServerClock {
public:
    // An event stamped `server_ms` that arrived at `local_ms`.
    void observe(uint32_t server_ms, uint64_t local_ms);
    // The other clock's time of `server_ms`; nothing before any observation.
    std::optional<uint64_t> to_local(uint32_t server_ms);

private:
    // Server time on a line that does not wrap.
    int64_t unwrapped(uint32_t server_ms);

    bool m_seen = false;
    uint32_t m_last_ms = 0;
    int64_t m_line_ms = 0;
    int64_t m_offset_ms = 0;
};

// For the event filter, as SDL takes each event from the window system:
// X11's own events (SDL_SYSWMEVENT) that carry the server's time set the
// clock, and SDL's event for a mouse press, which follows the X event, gets
// the server's time of that press on SDL's clock as its timestamp.
void restamp_press(SDL_Event&);

}
