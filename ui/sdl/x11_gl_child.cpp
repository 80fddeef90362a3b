// The 3D view's child window; kept apart because Xlib's headers define
// macros (None, Status) that clash with the toolkit's names.
#include "ui/sdl/x11_gl_child.h"

#include "ui/sdl/x11_errors.h"
#include "ui/sdl/x11_handle.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

namespace ui::sdl {

SDL_Window* create_gl_child(SDL_Window* parent, int width, int height)
{
    SDL_SysWMinfo info;
    if (!x11_info(parent, info) || width <= 0 || height <= 0)
        return nullptr;
    Display* display = info.info.x11.display;
    XSetWindowAttributes a {};
    // The parent's map picture shows through until the first frame.
    a.background_pixmap = ParentRelative;
    a.border_pixel = 0;
    // Only exposures: the pointer and the keys go on to the parent, which
    // SDL listens to, in the parent's coordinates (the child sits at 0, 0).
    a.event_mask = ExposureMask;
    const ::Window child = XCreateWindow(display, info.info.x11.window, 0, 0, unsigned(width), unsigned(height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWBorderPixel | CWEventMask, &a);
    if (!child) {
        SDL_SetError("could not create the GL child window");
        return nullptr;
    }
    XMapWindow(display, child);
    XSync(display, False);
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_Window* wrapped = SDL_CreateWindowFrom(reinterpret_cast<const void*>(child));
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, nullptr);
    if (!wrapped) {
        XDestroyWindow(display, child);
        XFlush(display);
        return nullptr;
    }
    track_window(wrapped);
    return wrapped;
}

void resize_gl_child(SDL_Window* child, int width, int height)
{
    SDL_SysWMinfo info;
    if (!x11_info(child, info) || width <= 0 || height <= 0 || window_gone(child))
        return;
    XResizeWindow(info.info.x11.display, info.info.x11.window, unsigned(width), unsigned(height));
    XFlush(info.info.x11.display);
}

void destroy_gl_child(SDL_Window* child)
{
    SDL_SysWMinfo info;
    if (!x11_info(child, info))
        return;
    const bool gone = window_gone(child);
    forget_window(child);
    // SDL leaves a window it did not make to its maker.
    SDL_DestroyWindow(child);
    if (!gone) {
        XDestroyWindow(info.info.x11.display, info.info.x11.window);
        XFlush(info.info.x11.display);
    }
}

}
