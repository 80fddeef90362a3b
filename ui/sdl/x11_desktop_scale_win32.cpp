// Windows has no X server: its scale is windows_desktop_scale's.
#include "ui/sdl/desktop_scale.h"

namespace ui::sdl {

float x11_desktop_scale() { return 1; }

}
