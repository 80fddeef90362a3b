// Windows: SDL's own time of a press is all there is.
#include "ui/sdl/x11_event_time.h"

namespace ui::sdl {

void restamp_press(SDL_Event&) { }

}
