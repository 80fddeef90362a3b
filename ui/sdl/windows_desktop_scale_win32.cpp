// Windows has no X resources or GDK_SCALE: its scale comes from the
// monitor. (Only Windows builds this file.)
#include "ui/sdl/desktop_scale.h"
#include "ui/sdl/desktop_scale_win32.h"

#include <SDL.h>

#include <algorithm>

namespace ui::sdl {

float windows_desktop_scale()
{
    float horizontal = 0;
    if (SDL_GetDisplayDPI(0, nullptr, &horizontal, nullptr) != 0 || !(horizontal > 0))
        return 1;
    return std::clamp(horizontal / 96.0f, 1.0f, kMaxDesktopScale);
}

}
