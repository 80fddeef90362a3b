// X11 error filtering, the destruction of our windows by other clients and
// bursts of their resizes;
// kept apart because Xlib's headers define macros (None, Status) that clash
// with the toolkit's names.
#include "ui/sdl/x11_errors.h"
#include "ui/sdl/x11_event_time.h"
#include "ui/sdl/x11_handle.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <map>
#include <string>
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

// The traps open now (one may open inside another), and the first error
// they caught.
int g_trapping = 0;
std::optional<std::string> g_trapped;

SDL_EventFilter g_previous_filter = nullptr;
void* g_previous_filter_data = nullptr;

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
        return true;
    }
    return false;
}

bool trapped(Display* display, const XErrorEvent& e)
{
    const std::lock_guard lock(g_lock);
    if (g_trapping == 0)
        return false;
    if (!g_trapped) {
        char text[160] = "";
        XGetErrorText(display, e.error_code, text, sizeof text);
        g_trapped = std::string("X error ") + text + " from request " + std::to_string(int(e.request_code)) + "."
            + std::to_string(int(e.minor_code));
    }
    return true;
}

int filter(Display* display, XErrorEvent* e)
{
    if (e->error_code == BadWindow && e->request_code == X_SendEvent)
        return 0;
    if (about_gone_window(*e))
        return 0;
    // SDL reads a moved window's parent (XQueryTree) and then translates
    // through it. The parent may be gone by then: a window manager's frame
    // destroyed in between, or, for a window of ours that is gone, whatever
    // the failed query left. A translation changes nothing, so its failure
    // is only that.
    if (e->error_code == BadWindow && e->request_code == X_TranslateCoords)
        return 0;
    if (trapped(display, *e))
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

int is_configure_of(Display*, XEvent* e, XPointer window)
{
    return e->type == ConfigureNotify && e->xconfigure.window == *reinterpret_cast<::Window*>(window);
}

struct Count {
    ::Window window;
    int n;
};

int count_configures(Display*, XEvent* e, XPointer count)
{
    auto* c = reinterpret_cast<Count*>(count);
    if (e->type == ConfigureNotify && e->xconfigure.window == c->window)
        ++c->n;
    return False;
}

// SDL handles every ConfigureNotify with two round trips to the server, and
// reads on for as long as events keep coming: another client resizing a
// window a few thousand times would hold the loop for as many round trips.
// Only the newest size counts, so the ones queued before it are dropped,
// and the newest keeps its place among the other events.
void drop_superseded_configures(const XConfigureEvent& now)
{
    Display* display = now.display;
    ::Window window = now.window;
    {
        const std::lock_guard lock(g_lock);
        if (!tracked(window))
            return;
    }
    // The predicate sees every queued event, and what the connection holds.
    Count queued { window, 0 };
    XEvent e;
    XCheckIfEvent(display, &e, count_configures, reinterpret_cast<XPointer>(&queued));
    for (int k = 0; k + 1 < queued.n; ++k)
        XCheckIfEvent(display, &e, is_configure_of, reinterpret_cast<XPointer>(&window));
}

// Runs as SDL reads the window system's events. Presses get the server's
// time of them. The raw messages stay out of the queue: one of our windows
// destroyed becomes its close request, a window's sizes superseded by a
// newer one go, and every other message is dropped.
int watch_events(void* data, SDL_Event* event)
{
    restamp_press(*event);
    if (event->type != SDL_SYSWMEVENT)
        return g_previous_filter ? g_previous_filter(g_previous_filter_data, event) : 1;
    if (event->syswm.msg && event->syswm.msg->subsystem == SDL_SYSWM_X11
        && event->syswm.msg->msg.x11.event.type == ConfigureNotify)
        drop_superseded_configures(event->syswm.msg->msg.x11.event.xconfigure);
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

XErrorTrap::XErrorTrap()
{
    const std::lock_guard lock(g_lock);
    if (g_trapping++ == 0)
        g_trapped.reset();
}

XErrorTrap::~XErrorTrap()
{
    const std::lock_guard lock(g_lock);
    if (--g_trapping == 0)
        g_trapped.reset();
}

std::optional<std::string> XErrorTrap::first_error(SDL_Window* window)
{
    // SDL has one connection: any live window of ours reaches it.
    if (!window) {
        const std::lock_guard lock(g_lock);
        for (const auto& [live, x] : g_live)
            if (!g_gone.count(x)) {
                window = live;
                break;
            }
    }
    SDL_SysWMinfo info;
    if (x11_info(window, info))
        XSync(info.info.x11.display, False);
    const std::lock_guard lock(g_lock);
    return g_trapped;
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

void prepare_gone_window_for_destruction(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!window_gone(window) || !x11_info(window, info))
        return;
    XEvent e {};
    e.xunmap.type = UnmapNotify;
    e.xunmap.display = info.info.x11.display;
    e.xunmap.event = info.info.x11.window;
    e.xunmap.window = info.info.x11.window;
    XPutBackEvent(info.info.x11.display, &e);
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
