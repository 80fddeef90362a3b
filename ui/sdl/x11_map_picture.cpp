// The map-time picture of an X11 window; kept apart because Xlib's headers
// define macros (None, Status) that clash with the toolkit's names.
#include "ui/sdl/x11_map_picture.h"

#include "ui/sdl/x11_handle.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace ui::sdl {

namespace {

// cairo's pixels are 32-bit words 0xAARRGGBB; an X image of a TrueColor
// visual with these masks, 32 bits a pixel in the machine's byte order,
// takes them as they are.
bool takes_cairo_pixels(const XWindowAttributes& a)
{
    const Visual* v = a.visual;
    return (a.depth == 24 || a.depth == 32) && v && v->red_mask == 0xff0000 && v->green_mask == 0xff00
        && v->blue_mask == 0xff;
}

}

bool maps_on_x11(SDL_Window* window) { return x11_of(window).display != nullptr; }

bool set_map_picture(SDL_Window* window, cairo_surface_t* picture)
{
    const X11Window x = x11_of(window);
    XWindowAttributes a {};
    if (!x.display || !picture || !XGetWindowAttributes(x.display, x.window, &a) || !takes_cairo_pixels(a)
        || a.width <= 0 || a.height <= 0)
        return false;
    cairo_surface_flush(picture);
    const int w = std::min(a.width, cairo_image_surface_get_width(picture));
    const int h = std::min(a.height, cairo_image_surface_get_height(picture));
    if (w <= 0 || h <= 0)
        return false;

    Pixmap pixmap = XCreatePixmap(x.display, x.window, unsigned(a.width), unsigned(a.height), unsigned(a.depth));
    GC gc = XCreateGC(x.display, pixmap, 0, nullptr);
    if (w < a.width || h < a.height) {
        XSetForeground(x.display, gc, 0xffffffff);
        XFillRectangle(x.display, pixmap, gc, 0, 0, unsigned(a.width), unsigned(a.height));
    }
    auto* data = reinterpret_cast<char*>(cairo_image_surface_get_data(picture));
    XImage* image = XCreateImage(x.display, a.visual, unsigned(a.depth), ZPixmap, 0, data, unsigned(w), unsigned(h),
        32, cairo_image_surface_get_stride(picture));
    if (image) {
        image->byte_order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
        XPutImage(x.display, pixmap, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
        image->data = nullptr; // cairo's
        XDestroyImage(image);
    }
    XFreeGC(x.display, gc);
    // The window holds the pixmap as long as it is its background. The map
    // request that follows goes out on the same connection, after these.
    XSetWindowBackgroundPixmap(x.display, x.window, pixmap);
    XFreePixmap(x.display, pixmap);
    return image != nullptr;
}

void clear_map_picture(SDL_Window* window)
{
    const X11Window x = x11_of(window);
    if (!x.display)
        return;
    XSetWindowBackgroundPixmap(x.display, x.window, None);
    XFlush(x.display);
}

}
