// Our X11 windows: errors about them once they are gone (and those of GL's
// set-up), their destruction by another client, bursts of resizes, and their
// size as the server has it.
#pragma once

#include <optional>
#include <string>

struct SDL_Window;

namespace ui::sdl {

// Installs an X error handler that drops the errors a gone window of ours
// causes, hands those of a set-up to its XErrorTrap, and passes every other one to the previous handler (Xlib's
// default exits the program). Dropped:
// - BadWindow of SendEvent: SDL wakes its event wait by sending a message
//   to one of our windows, which may be destroyed by then;
// - any error that names a window of ours that is gone: destroyed by us, or
//   by another client (`xdotool windowclose`), which the server reports
//   with the same BadWindow or BadDrawable for whatever SDL, Mesa or we
//   still send it, and SDL's coordinate query through the parent that it
//   could not read for such a window.
// Call before SDL_Init, which keeps the handler it finds and puts it back
// at shutdown.
void ignore_late_wakeup_errors();

// Collects the X errors that a set-up (GL's, which may fail deep inside
// the driver with BadValue or BadMatch) causes, instead of letting Xlib end
// the program. On the thread that makes the requests; a trap opened inside
// another shares its errors.
class XErrorTrap {
public:
    XErrorTrap();
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits until the server has answered every request sent through
    // `window`'s connection (null: that of any window of ours), then says
    // what the first error was; nullopt when there was none.
    std::optional<std::string> first_error(SDL_Window* window);
};

// Has SDL report the destruction of a tracked window by another client as
// the window's close request (SDL_WINDOWEVENT_CLOSE), and take in only the
// newest of the sizes queued for a tracked window. Call after SDL_Init.
void report_outside_destruction();

// Tracks a window that we made, on X11 (nothing on other video drivers), and
// forgets it before SDL destroys it; it counts as gone from then on.
void track_window(SDL_Window*);
void forget_window(SDL_Window*);

// The X window under `window` is gone: it cannot be shown or drawn again.
bool window_gone(SDL_Window*);

// Before SDL destroys a window that is gone: SDL hides a window it believes
// shown and then waits for the server to report it unmapped, which the
// server never does for a window that no longer exists (under a window
// manager SDL may still believe it shown). The report is queued for it.
void prepare_gone_window_for_destruction(SDL_Window*);

// The server holds `window` larger than `max_width` x `max_height` now,
// though SDL may not have heard yet (a round trip; false off X11).
bool larger_on_server(SDL_Window* window, int max_width, int max_height);

}
