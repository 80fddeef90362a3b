// Places and frames of X11 windows; kept apart because Xlib's headers
// define macros (None, Status) that clash with the toolkit's names.
#include "ui/sdl/x11_frame.h"

#include "ui/sdl/x11_handle.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

namespace ui::sdl {

namespace {

// _NET_FRAME_EXTENTS: left, right, top, bottom; all 0 when none is set.
void frame_extents(const X11Window& x, int& left, int& top)
{
    left = top = 0;
    const Atom extents = XInternAtom(x.display, "_NET_FRAME_EXTENTS", True);
    if (extents == None)
        return;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display, x.window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
            &data) == Success
        && data && type == XA_CARDINAL && format == 32 && count == 4) {
        const auto* v = reinterpret_cast<const long*>(data);
        left = int(v[0]);
        top = int(v[2]);
    }
    if (data)
        XFree(data);
}

Bool is_map_notify(Display*, XEvent* e, XPointer window)
{
    return e->type == MapNotify && e->xmap.window == *reinterpret_cast<::Window*>(window);
}

bool maximised_both_ways(const X11Window& x)
{
    const Atom state = XInternAtom(x.display, "_NET_WM_STATE", True);
    if (state == None)
        return false;
    const Atom vert = XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horz = XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int found = 0;
    if (XGetWindowProperty(x.display, x.window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            found |= atoms[i] == vert ? 1 : atoms[i] == horz ? 2 : 0;
    }
    if (data)
        XFree(data);
    return found == 3;
}

// The Motif window manager hints, as window managers read them.
struct MotifHints {
    unsigned long flags;
    unsigned long functions;
    unsigned long decorations;
    long input_mode;
    unsigned long status;
};
constexpr unsigned long kHintsDecorations = 1ul << 1;
constexpr unsigned long kDecorBorder = 1ul << 1;
constexpr unsigned long kDecorTitle = 1ul << 3;
constexpr unsigned long kDecorMenu = 1ul << 4;
constexpr unsigned long kDecorMinimize = 1ul << 5;
constexpr unsigned long kDecorMaximize = 1ul << 6;

// More than any display's width or height.
constexpr int kUnreachableStep = 16384;

}

std::optional<WindowPlace> x11_place(SDL_Window* window)
{
    const X11Window x = x11_of(window);
    if (!x.display)
        return std::nullopt;
    WindowPlace place;
    Window child = 0;
    if (!XTranslateCoordinates(x.display, x.window, DefaultRootWindow(x.display), 0, 0, &place.x, &place.y, &child))
        return std::nullopt;
    XWindowAttributes a {};
    if (XGetWindowAttributes(x.display, x.window, &a)) {
        place.width = a.width;
        place.height = a.height;
    }
    frame_extents(x, place.frame_left, place.frame_top);
    place.maximised = maximised_both_ways(x);
    return place;
}

bool x11_place_before_map(SDL_Window* window, const WindowPlace& place, Maximised maximised)
{
    const X11Window x = x11_of(window);
    if (!x.display)
        return false;
    // SDL_SetWindowPosition would take off the frame SDL last heard of,
    // which a withdrawn window no longer has.
    const int fx = place.x - place.frame_left;
    const int fy = place.y - place.frame_top;
    if (place.width > 0 && place.height > 0)
        XMoveResizeWindow(x.display, x.window, fx, fy, unsigned(place.width), unsigned(place.height));
    else
        XMoveWindow(x.display, x.window, fx, fy);
    // A client may set its state before mapping; the window manager maps it so.
    if (maximised == Maximised::Yes) {
        const Atom states[] = { XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
            XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False) };
        XChangeProperty(x.display, x.window, XInternAtom(x.display, "_NET_WM_STATE", False), XA_ATOM, 32,
            PropModeReplace, reinterpret_cast<const unsigned char*>(states), 2);
    }
    return true;
}

void x11_fixed_frame(SDL_Window* window, int width, int height)
{
    const X11Window x = x11_of(window);
    if (!x.display)
        return;
    // No resize handles: border, title bar, system menu, minimise and
    // maximise buttons.
    const Atom atom = XInternAtom(x.display, "_MOTIF_WM_HINTS", False);
    MotifHints motif {};
    motif.flags = kHintsDecorations;
    motif.decorations = kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize | kDecorMaximize;
    XChangeProperty(x.display, x.window, atom, atom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&motif),
        sizeof(motif) / sizeof(long));

    // The designed size as the base and steps larger than any screen: a drag
    // on the frame finds no size to go to, while maximising (which window
    // managers do not hold to the steps) fills the screen.
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    if (hints) {
        XGetWMNormalHints(x.display, x.window, hints, &supplied);
        hints->flags |= PBaseSize | PMinSize | PResizeInc;
        hints->base_width = hints->min_width = width;
        hints->base_height = hints->min_height = height;
        hints->width_inc = hints->height_inc = kUnreachableStep;
        XSetWMNormalHints(x.display, x.window, hints);
        XFree(hints);
    }
    XFlush(x.display);
}

bool x11_map(SDL_Window* window, std::chrono::milliseconds patience)
{
    using Clock = std::chrono::steady_clock;
    X11Window x = x11_of(window);
    if (!x.display)
        return false;
    XWindowAttributes a {};
    if (XGetWindowAttributes(x.display, x.window, &a) && a.map_state != IsUnmapped)
        return true;
    constexpr auto kAskAgain = std::chrono::milliseconds(500);
    const Clock::time_point give_up = Clock::now() + patience;
    for (;;) {
        XMapRaised(x.display, x.window);
        XFlush(x.display);
        const Clock::time_point again = std::min(Clock::now() + kAskAgain, give_up);
        for (;;) {
            // Taken off the queue, as SDL's own wait does.
            XEvent e;
            if (XCheckIfEvent(x.display, &e, is_map_notify, reinterpret_cast<XPointer>(&x.window)))
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(again - Clock::now()).count();
            if (left <= 0)
                break;
            pollfd fd { ConnectionNumber(x.display), POLLIN, 0 };
            ::poll(&fd, 1, int(std::min<long long>(left, 20)));
        }
        if (Clock::now() >= give_up)
            return false;
    }
}

}
