// A window's own picture from the moment X maps it.
//
// X keeps nothing drawn into an unmapped window. When a window is mapped,
// the server paints its background (SDL's windows have none, so the screen
// shows black or whatever lay there) and the client's frame shows only once
// it has answered the Expose event, tens of ms later on a busy machine. A
// background pixmap holding the frame is painted by the server as part of
// mapping the window, before any other client can look.
#pragma once

#include <cairo.h>

struct SDL_Window;

namespace ui::sdl {

// Whether `window` is an X11 window, where mapping needs the picture.
bool maps_on_x11(SDL_Window* window);

// Makes `picture` (ARGB32 or RGB24, opaque, device px from the top-left)
// the background the server paints when the window is next mapped; the
// rest of a larger window is white. False when it cannot (not X11, a visual
// of another layout).
bool set_map_picture(SDL_Window* window, cairo_surface_t* picture);

// Back to no background once the window is mapped, so that later exposures
// and resizes never flash the old picture before the next frame.
void clear_map_picture(SDL_Window* window);

}
