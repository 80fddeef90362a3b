#include "support/openbox.h"

#include <X11/Xlib.h>

#include <stdlib.h>

#include <chrono>
#include <stdexcept>

namespace e2e {

namespace {

// openbox names itself on its check window, as EWMH asks, once it has
// taken the screen; it may still be starting then, and a map request that
// comes too soon can be lost. It manages windows once it frames a probe.
bool managing(const Xvfb& x)
{
    if (x.find_windows("Openbox").empty())
        return false;
    Display* d = x.display();
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    bool framed = false;
    for (int ask = 0; ask < 20 && !framed; ++ask) {
        XMapWindow(d, probe);
        framed = wait_until([&] { return x.viewable(probe) && !x.cardinals(probe, "_NET_FRAME_EXTENTS").empty(); },
            std::chrono::milliseconds(500));
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    return framed;
}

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
