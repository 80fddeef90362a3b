// Full screen on X11, through the window manager's _NET_WM_STATE: asked for
// with the client message that a window manager's own menu or wmctrl also
// sends, and read back from the property, which tells a full screen the
// window manager granted by itself. SDL 2.26 notices neither.
#pragma once

#include <optional>

struct SDL_Window;

namespace ui::sdl {

// Whether the window manager holds `window` in full screen; nullopt off X11.
std::optional<bool> x11_fullscreen(SDL_Window* window);

// Asks the window manager to put `window` in full screen or take it out;
// false off X11. Without a window manager nothing happens. An unmapped
// window says it in its own property, which the window manager reads when
// it is mapped.
enum class Mapped { Yes, No };
bool x11_request_fullscreen(SDL_Window* window, bool on, Mapped mapped);

}
