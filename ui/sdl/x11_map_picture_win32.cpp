// Windows paints a newly shown window from its first WM_PAINT, which SDL
// answers with the surface we have already filled: no map picture needed.
#include "ui/sdl/x11_map_picture.h"

namespace ui::sdl {

bool maps_on_x11(SDL_Window*) { return false; }
bool set_map_picture(SDL_Window*, cairo_surface_t*) { return false; }
void clear_map_picture(SDL_Window*) { }

}
