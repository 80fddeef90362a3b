// The real program on machines that fail it underneath: a GL library whose
// driver cannot load, a sound device whose open never returns, and a window
// manager that drops map requests.
#include "e2e/e2e_app.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using e2e::GameTest;
using e2e::Point;
using e2e::XWindow;

using HostileMachineE2e = GameTest;

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Mesa finds no driver (a machine without libgl1-mesa-dri): libGL falls back
// on indirect GLX, which the server refuses with an X error.
TEST_F(HostileMachineE2e, WithoutAGlDriverThe3dScreenPlaysInSoftwareAndSaysWhyOnce)
{
    struct Case {
        const char* name;
        std::string drivers;
    };
    const Case cases[] = { { "no such folder", "/nonexistent" }, { "an empty dri folder", "" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        std::string drivers = c.drivers;
        if (drivers.empty()) {
            drivers = (app().home() / "dri").string();
            std::filesystem::create_directories(drivers);
        }
        app().capture_stderr();
        ASSERT_TRUE(start(1, { { "LIBGL_DRIVERS_PATH", drivers } }));
        // Twice: the second showing finds the fallback already taken.
        for (int showing = 0; showing < 2; ++showing) {
            XWindow game = 0;
            ASSERT_TRUE(open(kPlay3d, &game));
            EXPECT_TRUE(begin_play(game));
            ASSERT_TRUE(app().process().running());
            x().request_close(game);
            ASSERT_TRUE(back_at_menu());
        }
        EXPECT_EQ(count_of(app().stderr_text(), "skitterlark: no OpenGL for the 3D view"), 1u) << app().stderr_text();
        EXPECT_TRUE(quit());
    }
}

// A unix socket that takes connections and never answers: a sound server
// that hangs. Closed when dropped.
class SilentServer {
public:
    explicit SilentServer(const std::filesystem::path& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_fd, 8) == 0;
    }
    ~SilentServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// A sound device that never answers: the game window answers all the same,
// plays silently, and closing the menu ends the program.
TEST_F(HostileMachineE2e, ASoundDeviceThatNeverAnswersLeavesTheGamePlayingSilentlyAndTheProgramEnds)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
    };
    for (int c = 0; c < 2; ++c) {
        renew();
        // SDL's disk driver opens its file as the device opens; a fifo
        // nobody reads blocks that open.
        const std::filesystem::path fifo = app().home() / "sound.fifo";
        // SDL's PulseAudio driver waits for the server as the subsystem starts.
        const std::filesystem::path socket = app().home() / "pulse.socket";
        const Case cases[] = {
            { "a fifo nobody reads", { { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", fifo.string() } } },
            { "a sound server that never answers",
                { { "SDL_AUDIODRIVER", "pulseaudio" }, { "PULSE_SERVER", "unix:" + socket.string() } } },
        };
        SCOPED_TRACE(cases[c].name);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        SilentServer server(socket);
        ASSERT_TRUE(server.ok());
        ASSERT_TRUE(start(1, cases[c].env));
        for (Point button : { kPlay2d, kPlay3d }) {
            XWindow game = 0;
            ASSERT_TRUE(open(button, &game));
            ASSERT_TRUE(begin_play(game));
            // In play the monkey falls to the ground: the game goes on.
            EXPECT_TRUE(game_over(game));
            x().request_close(game);
            ASSERT_TRUE(back_at_menu());
        }
        // The device still does not answer; leaving does not wait for it.
        EXPECT_TRUE(quit());
    }
}

// A window manager of the test's own, on a connection and a thread of its
// own: it takes the screen's redirect, passes configure requests on, and
// maps a window at its `map_at`-th map request, never with 0. One still
// starting can lose a window's first request so.
class ForgetfulWindowManager {
public:
    ForgetfulWindowManager(const e2e::Xvfb& x, int map_at)
        : m_map_at(map_at)
    {
        m_display = XOpenDisplay(x.name().c_str());
        if (!m_display)
            return;
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(m_display, False);
        m_thread = std::thread([this] { run(); });
    }
    ~ForgetfulWindowManager()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }
    // The windows that asked to be mapped, in order.
    std::vector<XWindow> asked() const
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    void run()
    {
        std::map<XWindow, int> requests;
        while (!m_stop) {
            XEvent e;
            if (!e2e::next_event(m_display, e))
                continue;
            if (e.type == MapRequest) {
                const XWindow w = e.xmaprequest.window;
                if (++requests[w] == 1) {
                    std::lock_guard lock(m_mutex);
                    m_asked.push_back(w);
                }
                if (m_map_at > 0 && requests[w] >= m_map_at)
                    XMapWindow(m_display, w);
            } else if (e.type == ConfigureRequest) {
                const XConfigureRequestEvent& r = e.xconfigurerequest;
                XWindowChanges c { r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail };
                XConfigureWindow(m_display, r.window, unsigned(r.value_mask), &c);
            }
            XFlush(m_display);
        }
    }

    const int m_map_at;
    Display* m_display = nullptr;
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::vector<XWindow> m_asked;
    std::thread m_thread;
};

TEST_F(HostileMachineE2e, AWindowManagerThatDropsTheFirstMapRequestOfEachWindowStillGetsThemShown)
{
    ForgetfulWindowManager wm(x(), 2);
    ASSERT_TRUE(wm.ok());
    ASSERT_TRUE(start());
    for (Point button : { kPlay2d, kPlay3d }) {
        XWindow game = 0;
        ASSERT_TRUE(open(button, &game));
        ASSERT_TRUE(begin_play(game));
        x().request_close(game);
        ASSERT_TRUE(back_at_menu());
    }
    EXPECT_TRUE(quit());
}

TEST_F(HostileMachineE2e, AWindowManagerThatNeverMapsTheMenuLeavesTheProgramAnsweringItsCloseRequest)
{
    ForgetfulWindowManager wm(x(), 0);
    ASSERT_TRUE(wm.ok());
    app().launch();
    ASSERT_TRUE(e2e::wait_until([&] { return !wm.asked().empty(); })) << "the menu never asked to be mapped";
    x().request_close(wm.asked().front());
    const std::optional<int> code = app().process().wait_exit();
    ASSERT_TRUE(code.has_value()) << "still running after the menu's close request";
    EXPECT_EQ(*code, 0);
}

}
