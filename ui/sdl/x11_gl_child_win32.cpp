// Windows: no child window; GL draws into the top-level window, whose size
// the window limits hold.
#include "ui/sdl/x11_gl_child.h"

namespace ui::sdl {

SDL_Window* create_gl_child(SDL_Window*, int, int) { return nullptr; }
void resize_gl_child(SDL_Window*, int, int) { }
void destroy_gl_child(SDL_Window*) { }

}
