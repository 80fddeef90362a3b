// A private X server for end-to-end tests, and what a test does with it:
// find a program's window, read its pixels, click it with real XTest input,
// ask it to close as a window manager would, run a child process on it.
//
// Xlib stays inside xvfb.cpp: its macros (None, Status, Bool) would clash
// with the toolkit's names in every test that includes this header.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace e2e {

using namespace std::chrono_literals;

// X11's Window id.
using XWindow = unsigned long;

// A generous deadline for anything a real window system does.
constexpr std::chrono::milliseconds kDeadline = 20s;

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct ImageDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
// An owned cairo image surface.
using Image = std::unique_ptr<cairo_surface_t, ImageDeleter>;

// The pixel at (x, y) of an ARGB32 or RGB24 image as 0xAARRGGBB (RGB24
// reads as opaque).
uint32_t pixel_at(cairo_surface_t* image, int x, int y);

// The first difference between two images of one size, described (how
// many pixels differ, where the first is, expected and actual colour);
// nullopt when they match.
std::optional<std::string> image_difference(cairo_surface_t* actual, cairo_surface_t* expected);

// Sets or clears environment variables until the end of its scope.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();
    // `value` null clears the variable.
    void set(const std::string& name, const char* value);

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Checks `done` every few ms until it holds or `timeout` passes, running
// `between` (an event pump, say) before each check. True when it held.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = kDeadline,
    const std::function<void()>& between = {});

// A process this test started; stopped (by its pid) when dropped.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : m_pid(pid) { }
    ChildProcess(ChildProcess&& other) noexcept : m_pid(other.m_pid), m_status(other.m_status) { other.m_pid = -1; }
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    // Forgets the process: it is no longer stopped when this is dropped.
    pid_t release()
    {
        const pid_t pid = m_pid;
        m_pid = -1;
        return pid;
    }
    bool running();
    // Its exit code once it ended within `timeout` (128 + the signal for a
    // death by signal); nullopt while it still runs.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = kDeadline);
    // SIGTERM, then SIGKILL if it is still there after `grace`.
    void stop(std::chrono::milliseconds grace = 5s);

private:
    bool reap(bool block);
    pid_t m_pid;
    std::optional<int> m_status;
};

class Xvfb {
public:
    // Starts `Xvfb :N -screen 0 1280x1024x24 -nolisten tcp` and `extra_args`
    // on the first free display number from :90 up and connects to it;
    // throws std::runtime_error when no server comes up.
    explicit Xvfb(std::vector<std::string> extra_args = {});
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    int number() const { return m_number; }
    pid_t pid() const { return m_pid; }
    // ":N"
    std::string name() const;
    // Points this process's DISPLAY at the server, for in-process SDL
    // (before the platform starts).
    void export_display() const;

    // The windows whose WM_NAME / _NET_WM_NAME or either WM_CLASS string is
    // `name`, mapped or not, in stacking order from the bottom.
    std::vector<XWindow> find_windows(const std::string& name) const;
    // The first of them that is viewable, else the first; 0 when none.
    XWindow find_window(const std::string& name) const;
    // The first viewable one, waiting for it.
    XWindow wait_for_window(const std::string& name, std::chrono::milliseconds timeout = kDeadline,
        const std::function<void()>& between = {}) const;
    bool viewable(XWindow) const;
    std::string wm_name(XWindow) const;
    // res_name and res_class of WM_CLASS.
    std::pair<std::string, std::string> wm_class(XWindow) const;
    // The client area: origin in root coordinates and size.
    ScreenRect client_rect(XWindow) const;
    // min and max size from WM_NORMAL_HINTS, when either is set (0 x 0 for
    // one that is not).
    std::optional<std::pair<ScreenRect, ScreenRect>> size_hints(XWindow) const;

    // What the screen shows, as an opaque ARGB32 image.
    Image screenshot(const ScreenRect& root_region) const;
    Image screenshot(XWindow window) const { return screenshot(client_rect(window)); }

    // Real input through XTest, at root coordinates.
    void move_pointer(int root_x, int root_y) const;
    void click(int root_x, int root_y, int button = 1) const;
    // Gives `w` the keyboard focus, as a window manager would.
    void focus(XWindow w) const;
    // A real key press or release through XTest; `keysym` as XStringToKeysym
    // names it ("space", "Return", "Escape", "Up").
    void key(const std::string& keysym, bool press) const;
    // The ClientMessage a window manager sends for the close control.
    void request_close(XWindow) const;
    // Asks the window manager to put `w` in full screen or take it out, as
    // a pager or `wmctrl -b add,fullscreen` does (a _NET_WM_STATE message).
    void request_fullscreen(XWindow w, bool on) const;
    // Resizes a window as a window manager would.
    void resize(XWindow, int width, int height) const;
    // Waits until the server has handled every request sent so far.
    void sync() const;
    // A property of `w` that lists atoms (_NET_WM_ALLOWED_ACTIONS,
    // _NET_WM_STATE), as their names; empty when it is not set.
    std::vector<std::string> atom_names(XWindow w, const std::string& property) const;
    // A property of `w` in 32-bit numbers (_NET_FRAME_EXTENTS,
    // _MOTIF_WM_HINTS); empty when not set.
    std::vector<long> cardinals(XWindow w, const std::string& property) const;
    // What a pager or a frame's buttons ask of the window manager, as
    // EWMH messages to the root: add or remove states (e.g.
    // "_NET_WM_STATE_MAXIMIZED_VERT"), activate, close.
    void change_state(XWindow w, bool add, const std::string& state1, const std::string& state2 = "") const;
    void activate(XWindow w) const;
    void close_through_window_manager(XWindow w) const;
    // Asks the window manager to minimise `w` (ICCCM's WM_CHANGE_STATE).
    void minimise(XWindow w) const;
    // The pointer drags with `button` from one root point to another, in
    // steps, as a user would, with a key held down unless `held_keysym` is
    // empty; it returns once no client holds the pointer (a window manager
    // that took the drag has let it go).
    void drag(const std::string& held_keysym, int button, int from_x, int from_y, int to_x, int to_y) const;
    // Sets the X resources of the root window (RESOURCE_MANAGER, what
    // `xrdb -load` sets), e.g. "Xft.dpi:\t192\n"; empty removes them. Programs
    // read them when they connect.
    void set_resources(const std::string& resources) const;
    // The usable area that a window manager says with _NET_WORKAREA (one
    // desktop); nothing removes it.
    void set_work_area(const std::optional<ScreenRect>& area) const;

    // Starts `argv` with DISPLAY set to this server and `env` added.
    ChildProcess spawn(const std::vector<std::string>& argv,
        const std::map<std::string, std::string>& env = {}) const;

    _XDisplay* display() const { return m_display; }

private:
    bool try_start(int number, const std::vector<std::string>& extra_args);

    int m_number = -1;
    pid_t m_pid = -1;
    _XDisplay* m_display = nullptr;
};

// The next event of a connection read on a thread of its own, waiting at
// most 20 ms for one to come; false when none came.
bool next_event(_XDisplay* display, _XEvent& event);

// Every top-level window the server maps, with its pixels as the first
// client to look after the map reads them: on a connection and a thread of
// its own, it reads each window the moment its MapNotify arrives.
class MapWatch {
public:
    struct Mapped {
        XWindow window = 0;
        Image picture; // the client area; null when it could not be read
    };

    explicit MapWatch(const Xvfb&);
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // The windows mapped so far, in order; each picture is handed over once.
    std::vector<Mapped> take();

private:
    void run();

    _XDisplay* m_display = nullptr;
    std::atomic<bool> m_stop { false };
    std::mutex m_mutex;
    std::vector<Mapped> m_seen;
    std::thread m_thread;
};

// One X server for every test of a suite, exported as DISPLAY. A test's
// SetUp starts with ASSERT_TRUE(server_started()) << server_error().
class XvfbSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_server({}); }
    // For a suite's own SetUpTestSuite: a server with `extra_args` (a later
    // "-screen 0 WxHx24" replaces the default screen).
    static void start_server(const std::vector<std::string>& extra_args);
    static void TearDownTestSuite();
    static bool server_started() { return s_server != nullptr; }
    static const std::string& server_error() { return s_server_error; }
    static Xvfb& x() { return *s_server; }

private:
    static inline Xvfb* s_server = nullptr;
    static inline std::string s_server_error;
};

}
