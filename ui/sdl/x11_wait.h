// Sleeping on the X connection ourselves. Before each sleep SDL's wait
// pumps the quiet connection again and again, each time a failed read:
// about sixteen system calls a frame that find nothing. This wait reads the
// connection only once the server has sent something.
#pragma once

#include <memory>

struct SDL_Window;

namespace ui::sdl {

// A descriptor that ends a sleep of X11Wait, written from any thread (or a
// signal handler). Off Linux there is none and wake() does nothing.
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

class X11Wait {
public:
    // Null unless `window` (any window SDL made) is an X11 one.
    static std::unique_ptr<X11Wait> of(SDL_Window* window, const Waker& waker);
    ~X11Wait();

    // Whether Xlib holds events that a pump would take. `read_ahead` also
    // lets Xlib look at what xcb has read (one failed read when nothing):
    // code that talks to the server through xcb directly, as GL drivers
    // do, can leave events there that the connection will not signal again.
    bool queued(bool read_ahead) const;

    enum class Woke { Input, Waker, Timeout };
    // Sends what Xlib holds back, then sleeps until the server sends
    // something, a signal comes, the waker is written or `timeout_ms` (-1:
    // none) runs out.
    Woke sleep(int timeout_ms);

private:
    X11Wait(void* display, const Waker& waker) : m_display(display), m_waker(waker) { }

    void* m_display;
    const Waker& m_waker;
};

}
