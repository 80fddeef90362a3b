/*
 * Sleeps on the X connection and an eventfd together, so that server input, another thread or a
 * quit signal can end the wait. Waker owns the eventfd, which wake() and the signal handler write
 * and X11Wait::sleep drains. The handler also sets a flag that take_quit_signal hands over once.
 * X11Wait keeps a reference to its Waker, which must outlive it.
 */
#include "ui/sdl/x11_wait.h"

#include "ui/sdl/x11_handle.h"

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
    // The handlers go back before the descriptor is cleared and closed; otherwise a signal could
    // write to a closed number, or to one reused since.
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
        // With SA_SIGINFO, sa_handler is not the member in use. One signal failing the test leaves
        // both as they were.
        if (sigaction(sig, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler == SIG_DFL
            || now.sa_handler == SIG_IGN)
            return;
    }
    // Set first, so that the first signal caught finds a descriptor to write.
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
    // Writes add up: three wakes leave 3, and one read takes that and resets it to 0.
    uint64_t count = 0;
    if (m_fd >= 0)
        [[maybe_unused]] const ssize_t n = read(m_fd, &count, sizeof count);
}

std::unique_ptr<X11Wait> X11Wait::of(SDL_Window* window, const Waker& waker)
{
    const X11Window x = x11_of(window);
    if (!x.display || waker.fd() < 0)
        return nullptr;
    return std::unique_ptr<X11Wait>(new X11Wait(x.display, waker));
}

X11Wait::~X11Wait() = default;

bool X11Wait::queued(bool read_ahead) const
{
    Display* d = static_cast<Display*>(m_display);
    return XEventsQueued(d, read_ahead ? QueuedAfterReading : QueuedAlready) > 0;
}

// Events Xlib has already read no longer show on the descriptor, so ask queued() first.
X11Wait::Woke X11Wait::sleep(int timeout_ms)
{
    Display* d = static_cast<Display*>(m_display);
    XFlush(d);
    pollfd fds[2] = { { ConnectionNumber(d), POLLIN, 0 }, { m_waker.fd(), POLLIN, 0 } };
    const int n = poll(fds, 2, timeout_ms);
    // A signal (or a failed poll) counts as input: the pump that follows
    // turns a quit request into SDL's event.
    if (n < 0)
        return Woke::Input;
    if (n == 0)
        return Woke::Timeout;
    // With both ready, the wake is drained but Input is returned, since the connection still needs
    // reading.
    if (fds[1].revents) {
        m_waker.drain();
        if (!fds[0].revents)
            return Woke::Waker;
    }
    return Woke::Input;
}

}
