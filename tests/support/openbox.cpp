#include "support/openbox.h"

#include <stdlib.h>

#include <stdexcept>

namespace e2e {

namespace {

// openbox names itself on its check window, as EWMH asks, once it has
// taken the screen.
bool managing(const Xvfb& x) { return !x.find_windows("Openbox").empty(); }

}

Openbox::Openbox(const Xvfb& x)
    : m_x(x)
{
    char pattern[] = "/tmp/skl-openbox-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("cannot make a home for openbox");
    m_home = pattern;
    m_process.emplace(m_x.spawn({ "openbox", "--sm-disable" },
        { { "HOME", m_home.string() }, { "XDG_CONFIG_HOME", (m_home / ".config").string() } }));
    const bool up = wait_until([&] { return !m_process->running() || managing(m_x); });
    if (!up || !m_process->running())
        throw std::runtime_error("openbox did not come up on " + m_x.name());
}

Openbox::~Openbox()
{
    m_process.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_home, ignored);
}

FrameExtents frame_extents(const Xvfb& x, XWindow w)
{
    const std::vector<long> v = x.cardinals(w, "_NET_FRAME_EXTENTS");
    if (v.size() != 4)
        return {};
    return { v[0], v[1], v[2], v[3] };
}

}
