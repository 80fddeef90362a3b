// A real window manager on a private X server: openbox, for the tests where
// one matters (places across showings, maximise, minimise and restore,
// closing through the frame). It reparents the windows into frames, reports
// them (_NET_FRAME_EXTENTS) and says what it offers (_NET_WM_ALLOWED_ACTIONS).
#pragma once

#include "support/xvfb.h"

#include <filesystem>
#include <optional>

namespace e2e {

class Openbox {
public:
    // Starts `openbox --sm-disable` on `x` with its stock configuration (a
    // private, empty config home) and waits until it manages the screen;
    // throws std::runtime_error when it does not come up.
    explicit Openbox(const Xvfb& x);
    ~Openbox(); // stops it by its pid
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    pid_t pid() { return m_process ? m_process->pid() : -1; }

private:
    const Xvfb& m_x;
    std::filesystem::path m_home;
    std::optional<ChildProcess> m_process;
};

// The window manager's frame around a client window: its extents, left,
// right, top and bottom, as it reports them (all zero with none).
struct FrameExtents {
    long left = 0;
    long right = 0;
    long top = 0;
    long bottom = 0;
};
FrameExtents frame_extents(const Xvfb& x, XWindow w);

}
