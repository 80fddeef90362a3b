// The light GL floor of a window that shows a changing picture through GL,
// as every window does on Wayland, where SDL has no software framebuffer:
// every 33 ms it fills a 384x567 frame in memory with one colour (a new one
// every frame), uploads it whole into a texture and blits it to the window,
// flipped in Y from a framebuffer object, and swaps; no depth buffer, no
// vsync, one rasteriser thread. It does nothing else; it ends when its window
// is closed.
#include "floor_loop.h"
#include "gl_blit.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

int main(int, char**)
{
    setenv("LP_NUM_THREADS", "1", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return floor_failed("skl_gl_upload_floor", "no video");
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("skl_gl_upload_floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
        kHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
    if (!window)
        return floor_failed("skl_gl_upload_floor", "no window");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    GlBlit blit;
    if (!context || !blit.set_up())
        return floor_failed("skl_gl_upload_floor", "no GL with framebuffer objects");
    SDL_GL_SetSwapInterval(0);

    std::vector<uint32_t> frame(size_t(kWidth) * size_t(kHeight));
    // From 1: the first frame is not black.
    run_frames([&](Uint64 n) {
        std::fill(frame.begin(), frame.end(), 0xff000000u | uint32_t((n + 1) * 0x030507u & 0xffffffu));
        blit.show(window, frame.data(), kWidth);
    });
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
