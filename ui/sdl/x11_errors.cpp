// X11 error filtering and the destruction of our windows by other clients;
// kept apart because Xlib's headers define macros (None, Status) that clash
// with the toolkit's names.
#include "ui/sdl/x11_errors.h"
#include "ui/sdl/x11_event_time.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <map>
#include <mutex>
#include <set>

namespace ui::sdl {

namespace {

XErrorHandler g_previous = nullptr;

// Xlib calls the error handler from whichever call reads the error, on the
// thread that made it; the lock keeps the tables whole all the same.
std::mutex g_lock;
std::map<SDL_Window*, ::Window> g_live;
// X never reuses an id within one connection, but a later connection (SDL
// started again in the same process) gets the same ids: a window made with
// one is live again.
std::set<::Window> g_gone;

// The request of the last error dropped for a gone window.
unsigned long g_last_dropped_serial = 0;

SDL_EventFilter g_previous_filter = nullptr;
void* g_previous_filter_data = nullptr;

bool x11_info(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

::Window x11_id(SDL_Window* window)
{
    SDL_SysWMinfo info;
    return x11_info(window, info) ? info.info.x11.window : 0;
}

bool tracked(::Window id)
{
    for (const auto& [window, x] : g_live)
        if (x == id)
            return true;
    return false;
}

// An error naming one of our windows means that it is gone: the server
// answers BadWindow or BadDrawable for a window that no longer exists, and
// this may come before the event that reports the destruction.
bool about_gone_window(const XErrorEvent& e)
{
    const std::lock_guard lock(g_lock);
    if (g_gone.count(e.resourceid) || ((e.error_code == BadWindow || e.error_code == BadDrawable) && tracked(e.resourceid))) {
        g_gone.insert(e.resourceid);
        g_last_dropped_serial = e.serial;
        return true;
    }
    // SDL reads a moved window's parent (XQueryTree) and then translates
    // through it; for a window that is gone the first fails and leaves the
    // parent unset, and the second names whatever it holds.
    if (e.error_code == BadWindow && e.request_code == X_TranslateCoords && e.serial == g_last_dropped_serial + 1) {
        g_last_dropped_serial = e.serial;
        return true;
    }
    return false;
}

int filter(Display* display, XErrorEvent* e)
{
    if (e->error_code == BadWindow && e->request_code == X_SendEvent)
        return 0;
    if (about_gone_window(*e))
        return 0;
    return g_previous ? g_previous(display, e) : 0;
}

// The SDL window of ours that `msg` reports destroyed, marked gone; null
// for any other message.
SDL_Window* destroyed(const SDL_SysWMmsg& msg)
{
    if (msg.subsystem != SDL_SYSWM_X11 || msg.msg.x11.event.type != DestroyNotify)
        return nullptr;
    const ::Window id = msg.msg.x11.event.xdestroywindow.window;
    const std::lock_guard lock(g_lock);
    for (const auto& [window, x] : g_live)
        if (x == id) {
            g_gone.insert(id);
            return window;
        }
    return nullptr;
}

// Runs as SDL reads the window system's events. Presses get the server's
// time of them. The raw messages stay out of the queue: one of our windows
// destroyed becomes its close request, and every other message is dropped.
int watch_events(void* data, SDL_Event* event)
{
    restamp_press(*event);
    if (event->type != SDL_SYSWMEVENT)
        return g_previous_filter ? g_previous_filter(g_previous_filter_data, event) : 1;
    if (SDL_Window* window = event->syswm.msg ? destroyed(*event->syswm.msg) : nullptr) {
        SDL_Event close {};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = SDL_GetWindowID(window);
        close.window.timestamp = SDL_GetTicks();
        SDL_PushEvent(&close);
    }
    (void)data;
    return 0;
}

}

void ignore_late_wakeup_errors()
{
    if (!g_previous)
        g_previous = XSetErrorHandler(filter);
}

void report_outside_destruction()
{
    SDL_EventFilter current = nullptr;
    void* current_data = nullptr;
    if (!SDL_GetEventFilter(&current, &current_data) || current != watch_events) {
        g_previous_filter = current;
        g_previous_filter_data = current_data;
        SDL_SetEventFilter(watch_events, nullptr);
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void track_window(SDL_Window* window)
{
    const ::Window id = x11_id(window);
    if (!id)
        return;
    const std::lock_guard lock(g_lock);
    g_live[window] = id;
    g_gone.erase(id);
}

void forget_window(SDL_Window* window)
{
    const std::lock_guard lock(g_lock);
    const auto it = g_live.find(window);
    if (it == g_live.end())
        return;
    g_gone.insert(it->second);
    g_live.erase(it);
}

bool window_gone(SDL_Window* window)
{
    const std::lock_guard lock(g_lock);
    const auto it = g_live.find(window);
    return it != g_live.end() && g_gone.count(it->second);
}

bool larger_on_server(SDL_Window* window, int max_width, int max_height)
{
    SDL_SysWMinfo info;
    if (!x11_info(window, info))
        return false;
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    // A window that is gone fails here, and its error is dropped.
    if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &width, &height, &border, &depth))
        return false;
    return int(width) > max_width || int(height) > max_height;
}

}
