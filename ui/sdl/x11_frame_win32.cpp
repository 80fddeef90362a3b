// Windows: no X server to ask for a window's place or to give frame hints;
// SDL's own place and its fixed frame serve.
#include "ui/sdl/x11_frame.h"

namespace ui::sdl {

std::optional<WindowPlace> x11_place(SDL_Window*) { return std::nullopt; }
bool x11_place_before_map(SDL_Window*, const WindowPlace&, Maximised) { return false; }
void x11_fixed_frame(SDL_Window*, int, int) { }
bool x11_map(SDL_Window*, std::chrono::milliseconds) { return false; }

}
