// Raster frames shown through GL, for video drivers that give SDL no
// software framebuffer (Wayland): the frame lives in a texture, only its
// damaged rectangles are uploaded, and each present copies the whole texture
// to the back buffer with one framebuffer blit and swaps.
#pragma once

#include <SDL.h>

#include <memory>
#include <span>
#include <string>

namespace ui::sdl {

class GlFrames {
public:
    // A context of its own on `window` (made with SDL_WINDOW_OPENGL); null
    // when GL, or its framebuffer blit, is not there (`error` says why).
    static std::unique_ptr<GlFrames> create(SDL_Window* window, std::string* error);
    // Sets the GL attributes the frame windows are made with; call before
    // SDL_CreateWindow.
    static void request_attributes();
    ~GlFrames();
    GlFrames(const GlFrames&) = delete;
    GlFrames& operator=(const GlFrames&) = delete;

    // Takes `rects` (device px, inside the frame) of an ARGB32 frame, or the
    // whole frame when `whole`, and shows the frame.
    void present(const unsigned char* data, int stride, int width, int height, std::span<const SDL_Rect> rects,
        bool whole);
    // Shows the last frame again; false when there is none.
    bool redraw();
    // Where the frame's top-left lies on the drawable, and the colour
    // around it (full screen); (0, 0) and white in a window.
    void place(int x, int y, uint32_t around_argb);

private:
    struct Api;
    GlFrames(SDL_Window*, SDL_GLContext, std::unique_ptr<Api>);
    void show();

    SDL_Window* m_window;
    SDL_GLContext m_context;
    std::unique_ptr<Api> m_gl;
    unsigned m_texture = 0;
    unsigned m_framebuffer = 0;
    int m_width = 0;
    int m_height = 0;
    int m_x = 0;
    int m_y = 0;
    uint32_t m_around = 0xFFFFFFFF;
};

}
