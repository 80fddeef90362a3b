// The 3D view's GL drawable on X11: a child window that covers the client
// area of the view's top-level window and whose size only the program sets.
//
// Any client may resize a top-level window, to any size the server allows,
// at any moment; Mesa's software rasteriser sizes its buffers from what the
// server says of the drawable as it draws, and overruns them past GL's
// limits. Nobody else sizes a child that they were never told of, so the
// drawable never takes a size that GL cannot draw, whatever the top-level
// does meanwhile.
#pragma once

struct SDL_Window;

namespace ui::sdl {

// Makes a mapped child of `parent` at its top-left, `width` x `height`
// device px, with the parent's visual and the parent's background (so the
// picture the parent maps with shows through it), and wraps it in an SDL
// window that takes GL contexts. Null off X11, or when it cannot be made
// (SDL_GetError says why).
SDL_Window* create_gl_child(SDL_Window* parent, int width, int height);

// Sizes the child; nothing else ever does.
void resize_gl_child(SDL_Window* child, int width, int height);

// Drops the SDL window and the X window under it (gone with its parent
// when another client destroyed that).
void destroy_gl_child(SDL_Window* child);

}
