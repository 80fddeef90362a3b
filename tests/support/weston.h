// A private Wayland desktop for end-to-end tests: weston's X11 backend in a
// private X server. Its headless backend offers no seat (SDL 2.26 crashes in
// SDL_Init there); the X11 one has a seat, and its output is an X window
// whose pixels a test reads and where XTest input reaches the clients.
//
// The output is exactly one client area in size and has no panel, so the
// shell places every window at the output's top-left (the title bar that
// libdecor draws above it lies outside), and output coordinates are client
// coordinates.
#pragma once

#include "support/xvfb.h"

#include <filesystem>
#include <map>
#include <string>

namespace e2e {

class Weston {
public:
    // Starts weston on `x` with an output of `width` x `height` logical
    // px at output scale `scale` (its X window is that many times larger)
    // and a private runtime folder; throws std::runtime_error when its
    // socket or its output does not come up.
    Weston(const Xvfb& x, int width, int height, int scale = 1);
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // What a client needs in its environment to be one of weston's, on
    // SDL's Wayland driver.
    std::map<std::string, std::string> client_env() const;
    // The output's X window.
    XWindow output() const { return m_output; }
    // Device pixels per logical pixel of the output.
    int scale() const { return m_scale; }

    // What the output shows.
    Image screenshot() const;
    // A real press and release at output coordinates. weston's X11 backend
    // tracks the pointer by its moves, and takes the absolute place only
    // when the pointer enters its window: so the pointer comes in from
    // outside each time.
    void click(int x, int y, int button = 1) const;
    // The pointer outside the output.
    void park_pointer() const;
    // weston's pointer at the output's bottom-right corner (it stays there
    // when the X pointer leaves), so that the arrow it draws over the
    // clients covers only the corner's last 32 rows and columns.
    void pointer_to_corner() const;

private:
    const Xvfb& m_x;
    std::filesystem::path m_runtime;
    std::string m_socket;
    std::optional<ChildProcess> m_process;
    XWindow m_output = 0;
    int m_scale = 1;
};

// One X server and one weston on it for every test of a suite.
class WestonSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_desktop(1); }
    // For a suite's own SetUpTestSuite: an output of `width` x `height`
    // logical px at `scale`.
    static void start_desktop(int scale, int width = 384, int height = 567);
    static void TearDownTestSuite();
    static bool desktop_started() { return s_weston != nullptr; }
    static const std::string& desktop_error() { return s_error; }
    static Xvfb& x() { return *s_x; }
    static Weston& weston() { return *s_weston; }

private:
    static inline Xvfb* s_x = nullptr;
    static inline Weston* s_weston = nullptr;
    static inline std::string s_error;
};

}
