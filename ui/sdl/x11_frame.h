// What an X11 window says to the window manager, and where it lies under
// one: its place across showings and its fixed frame.
//
// A window manager frames a window and, when it is withdrawn, puts it back
// on the root where its frame was. Mapping it there again frames it anew
// below that: each showing would move it down and right by its frame. So a
// window remembers the root position of its client area and the frame it
// had, and before it maps asks for its frame's corner, as ICCCM's default
// (north-west) gravity reads a position. Without a window manager the frame
// is nothing and the client lands on its old place all the same.
#pragma once

#include <chrono>
#include <optional>

struct SDL_Window;

namespace ui::sdl {

struct WindowPlace {
    int x = 0; // the client area's top-left on the root, device px
    int y = 0;
    int width = 0; // the client area's size; 0 where it is not known
    int height = 0;
    int frame_left = 0; // the window manager's frame, 0 with none
    int frame_top = 0;
    // Maximised both ways by the window manager (_NET_WM_STATE): the place
    // and size are then the window manager's, not the window's own.
    bool maximised = false;
};

// Where `window`'s client area lies now, asked of the server, with the
// frame the window manager reports; nullopt off X11 or for a gone window.
std::optional<WindowPlace> x11_place(SDL_Window* window);

// Puts an unmapped window where mapping it brings its client area to
// `place`, at its size when known; with `maximised` the window manager is
// asked to map it maximised, `place` being where restoring puts it (a
// window manager forgets both when a window is withdrawn). False off X11.
enum class Maximised { No, Yes };
bool x11_place_before_map(SDL_Window* window, const WindowPlace& place, Maximised maximised);

// Says "a fixed frame that maximises": a title bar with the system menu,
// minimise, maximise and close, no resize handles (Motif hints), and no size
// that a drag can reach (size steps). Equal minimum and maximum sizes, or
// Motif's "no resizing", would take maximise away too: window managers
// (openbox among them) maximise only what they may resize. `width` x
// `height`: the designed client size, device px. Before the window is first
// mapped; nothing off X11.
void x11_fixed_frame(SDL_Window* window, int width, int height);

// Maps `window` and waits until the server says it is mapped, for at most
// `patience`. SDL's own showing waits for that with no end, and a window
// manager that is still starting can drop the request, so it is asked
// again every half second. True once mapped (SDL's showing then only takes
// note); false off X11, or when the window manager has not mapped it yet:
// it may still, and SDL hears of it then.
bool x11_map(SDL_Window* window, std::chrono::milliseconds patience);

}
