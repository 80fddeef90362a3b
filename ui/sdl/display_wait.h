// Sleeping on the display connection ourselves (X11 or Wayland). Before
// each sleep SDL's wait pumps the quiet connection again and again: on X11
// about sixteen failed reads a frame, on Wayland about four polls. This
// wait reads the connection only once the server has sent something.
#pragma once

#include <memory>

struct SDL_Window;

namespace ui::sdl {

// A descriptor that ends a sleep of DisplayWait, written from any thread
// (or a signal handler). Off Linux there is none and wake() does nothing.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void wake() const;
    // Takes back every wake so far.
    void drain() const;
    int fd() const { return m_fd; }

    // SDL makes SIGINT and SIGTERM its quit event at its next pump, which
    // a sleep on the connection does not reach. Where SDL catches them,
    // this waker does instead, and wakes the sleep; as it goes it gives
    // them back to SDL.
    void catch_quit_signals();
    // Whether such a signal came since the last call.
    bool take_quit_signal();

private:
    int m_fd = -1;
    bool m_catching = false;
};

class DisplayWait {
public:
    // Null unless `window` (any window SDL made) is on X11 or Wayland.
    static std::unique_ptr<DisplayWait> of(SDL_Window* window, const Waker& waker);
    virtual ~DisplayWait() = default;

    // Whether the connection's library holds events that a pump would
    // take. `others_read` says code besides SDL's may have read the
    // connection (GL drivers do, through xcb on X11).
    virtual bool queued(bool others_read) const = 0;

    // Whether SDL makes a held key's repeats itself, in its pumps (Wayland
    // sends none).
    virtual bool repeats_keys() const { return false; }

    // Input: there is something for a pump; Read: the connection was read,
    // perhaps only for others (the next sleep tells).
    enum class Woke { Input, Read, Waker, Timeout };
    // Sends what is held back, then sleeps until the server sends
    // something, a signal comes, the waker is written or `timeout_ms` (-1:
    // none) runs out.
    virtual Woke sleep(int timeout_ms) = 0;

protected:
    explicit DisplayWait(const Waker& waker) : m_waker(waker) { }
    // poll(2) on `fd` and the waker.
    Woke poll_with_waker(int fd, int timeout_ms) const;

    const Waker& m_waker;
};

}
