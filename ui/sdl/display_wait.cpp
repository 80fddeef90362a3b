#include "ui/sdl/display_wait.h"

#include "ui/sdl/x11_handle.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

namespace ui::sdl {

namespace {

constexpr int kQuitSignals[] = { SIGINT, SIGTERM };
struct sigaction g_sdl_actions[2];
volatile sig_atomic_t g_quit_signal = 0;
std::atomic<int> g_signal_fd { -1 };

extern "C" void on_quit_signal(int)
{
    // The code it interrupts may be about to read errno.
    const int saved = errno;
    g_quit_signal = 1;
    const int fd = g_signal_fd.load();
    if (fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
    }
    errno = saved;
}

}

Waker::Waker() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) { }

Waker::~Waker()
{
    if (m_catching) {
        // SDL's own handlers back, for SDL to take down as it ends.
        for (size_t i = 0; i < std::size(kQuitSignals); ++i)
            sigaction(kQuitSignals[i], &g_sdl_actions[i], nullptr);
        g_signal_fd = -1;
    }
    if (m_fd >= 0)
        close(m_fd);
}

void Waker::catch_quit_signals()
{
    if (m_catching || m_fd < 0)
        return;
    // Only where SDL caught them: a signal ignored or left to its default
    // stays so.
    for (int sig : kQuitSignals) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler == SIG_DFL
            || now.sa_handler == SIG_IGN)
            return;
    }
    g_signal_fd = m_fd;
    m_catching = true;
    struct sigaction ours {};
    ours.sa_handler = on_quit_signal;
    sigemptyset(&ours.sa_mask);
    for (size_t i = 0; i < std::size(kQuitSignals); ++i)
        sigaction(kQuitSignals[i], &ours, &g_sdl_actions[i]);
}

bool Waker::take_quit_signal()
{
    if (!g_quit_signal)
        return false;
    g_quit_signal = 0;
    return true;
}

void Waker::wake() const
{
    if (m_fd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_fd, &one, sizeof one);
}

void Waker::drain() const
{
    uint64_t count = 0;
    if (m_fd >= 0)
        [[maybe_unused]] const ssize_t n = read(m_fd, &count, sizeof count);
}

DisplayWait::Woke DisplayWait::poll_with_waker(int fd, int timeout_ms) const
{
    pollfd fds[2] = { { fd, POLLIN, 0 }, { m_waker.fd(), POLLIN, 0 } };
    const int n = poll(fds, 2, timeout_ms);
    // A signal (or a failed poll) counts as input: the pump that follows
    // turns a quit request into SDL's event.
    if (n < 0)
        return Woke::Input;
    if (n == 0)
        return Woke::Timeout;
    if (fds[1].revents) {
        m_waker.drain();
        if (!fds[0].revents)
            return Woke::Waker;
    }
    return Woke::Input;
}

namespace {

class X11Wait final : public DisplayWait {
public:
    X11Wait(Display* display, const Waker& waker) : DisplayWait(waker), m_display(display) { }

    bool queued(bool others_read) const override
    {
        // What came with a reply waits in Xlib, where the connection no
        // longer shows it; what xcb read for others, Xlib takes only when
        // it reads itself (one failed read when there is nothing).
        return XEventsQueued(m_display, others_read ? QueuedAfterReading : QueuedAlready) > 0;
    }

    Woke sleep(int timeout_ms) override
    {
        XFlush(m_display);
        return poll_with_waker(ConnectionNumber(m_display), timeout_ms);
    }

private:
    Display* m_display;
};

// libwayland-client, which SDL has loaded: what reading the connection in
// turn with others takes (wl_display_prepare_read and the rest).
struct WaylandCalls {
    int (*prepare_read)(void*);
    int (*read_events)(void*);
    void (*cancel_read)(void*);
    int (*flush)(void*);
    int (*get_fd)(void*);

    bool load()
    {
        void* lib = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib)
            return false;
        prepare_read = reinterpret_cast<int (*)(void*)>(dlsym(lib, "wl_display_prepare_read"));
        read_events = reinterpret_cast<int (*)(void*)>(dlsym(lib, "wl_display_read_events"));
        cancel_read = reinterpret_cast<void (*)(void*)>(dlsym(lib, "wl_display_cancel_read"));
        flush = reinterpret_cast<int (*)(void*)>(dlsym(lib, "wl_display_flush"));
        get_fd = reinterpret_cast<int (*)(void*)>(dlsym(lib, "wl_display_get_fd"));
        // The library stays loaded as long as SDL's video does.
        dlclose(lib);
        return prepare_read && read_events && cancel_read && flush && get_fd;
    }
};

class WaylandWait final : public DisplayWait {
public:
    WaylandWait(void* display, const WaylandCalls& calls, const Waker& waker)
        : DisplayWait(waker)
        , m_display(display)
        , m_wl(calls)
    {
    }

    // The default queue is looked at as the sleep begins.
    bool queued(bool) const override { return false; }
    bool repeats_keys() const override { return true; }

    Woke sleep(int timeout_ms) override
    {
        // Events already in SDL's queue (read by EGL's swap, say, or by the
        // last sleep) make the preparation fail: the pump dispatches them.
        if (m_wl.prepare_read(m_display) != 0)
            return Woke::Input;
        m_wl.flush(m_display);
        const Woke woke = poll_with_waker(m_wl.get_fd(m_display), timeout_ms);
        if (woke != Woke::Input) {
            m_wl.cancel_read(m_display);
            return woke;
        }
        // Most of what comes in play is for EGL's own queue (its buffers
        // let go): only what lands in SDL's needs a pump.
        return m_wl.read_events(m_display) == 0 ? Woke::Read : Woke::Input;
    }

private:
    void* m_display;
    WaylandCalls m_wl;
};

}

std::unique_ptr<DisplayWait> DisplayWait::of(SDL_Window* window, const Waker& waker)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || waker.fd() < 0 || !SDL_GetWindowWMInfo(window, &info))
        return nullptr;
    if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        return std::make_unique<X11Wait>(info.info.x11.display, waker);
    WaylandCalls calls {};
    if (info.subsystem == SDL_SYSWM_WAYLAND && info.info.wl.display && calls.load())
        return std::make_unique<WaylandWait>(info.info.wl.display, calls, waker);
    return nullptr;
}

}
