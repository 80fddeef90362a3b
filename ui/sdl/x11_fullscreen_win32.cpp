// Windows: full screen is SDL's own (a borderless window over the monitor).
#include "ui/sdl/x11_fullscreen.h"

namespace ui::sdl {

std::optional<bool> x11_fullscreen(SDL_Window*) { return std::nullopt; }
bool x11_request_fullscreen(SDL_Window*, bool, Mapped) { return false; }

}
