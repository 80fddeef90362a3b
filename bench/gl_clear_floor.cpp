// The light GL floor: the least a 30 Hz OpenGL window of the game's size
// does. Every 33 ms it clears to a new colour and swaps, with no depth
// buffer, no vsync and llvmpipe's cheapest setting for a frame this small
// (LP_NUM_THREADS=0, rasterising on the calling thread). It does nothing
// else; it ends when its window is closed.
#include "floor_loop.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdlib>

int main(int, char**)
{
    setenv("LP_NUM_THREADS", "0", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return floor_failed("skl_gl_clear_floor", "no video");
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("skl_gl_clear_floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
        kHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
    if (!window)
        return floor_failed("skl_gl_clear_floor", "no window");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        return floor_failed("skl_gl_clear_floor", "no GL");
    SDL_GL_SetSwapInterval(0);

    // From 1: the first frame is not black.
    run_frames([&](Uint64 frame) {
        const Uint64 n = frame + 1;
        glClearColor(float(n % 7) / 7.0f, float(n % 11) / 11.0f, float(n % 13) / 13.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    });
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
