// For the X11 files here alone: the X display and window under an SDL
// window. Includes Xlib, whose macros (None, Status) clash with the
// toolkit's names, so no header outside these files may include it.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

namespace ui::sdl {

// Fills `info`; false when `window` is null or not an X11 window.
inline bool x11_info(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

struct X11Window {
    Display* display = nullptr;
    ::Window window = 0;
};

// Both empty off X11.
inline X11Window x11_of(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!x11_info(window, info))
        return {};
    return { info.info.x11.display, info.info.x11.window };
}

}
