/*
 * Reads a window's full-screen state from its _NET_WM_STATE property and asks for a change in one
 * of two ways. A mapped window's request goes to the root window as a message; an unmapped window
 * has its property written directly. Neither way waits for an answer, so only a later read tells
 * whether the window manager agreed.
 */
#include "ui/sdl/x11_fullscreen.h"

#include "ui/sdl/x11_handle.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ui::sdl {

std::optional<bool> x11_fullscreen(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!x11_info(window, info))
        return std::nullopt;
    Display* display = info.info.x11.display;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool on = false;
    // Xlib hands over 32-bit items as an array of longs, the size of Atom, hence the cast below. A
    // window without the property gives format 0 and so false, not nullopt.
    if (XGetWindowProperty(display, info.info.x11.window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success
        && data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            on = on || atoms[i] == fullscreen;
    }
    if (data)
        XFree(data);
    return on;
}

bool x11_request_fullscreen(SDL_Window* window, bool on, Mapped mapped)
{
    SDL_SysWMinfo info;
    if (!x11_info(window, info))
        return false;
    Display* display = info.info.x11.display;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    // Both branches act on the whole list, so maximised states written before mapping go with it.
    if (mapped == Mapped::No) {
        if (on)
            XChangeProperty(display, info.info.x11.window, state, XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(&fullscreen), 1);
        else
            XDeleteProperty(display, info.info.x11.window, state);
        XFlush(display);
        return true;
    }
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = info.info.x11.window;
    e.xclient.message_type = state;
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0; // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    e.xclient.data.l[1] = long(fullscreen);
    e.xclient.data.l[3] = 1; // from an application
    // The event mask picks the receiver: a window manager holds SubstructureRedirect on the root.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
    XFlush(display);
    return true;
}

}
