// Mapping another clock (the X server's milliseconds) onto ours; apart from
// the X11 code so that it builds, and is tested, everywhere.
#include "ui/sdl/x11_event_time.h"

namespace ui::sdl {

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

}
