// The light GL floor: the least a 30 Hz OpenGL window of the game's size
// does. Every 33 ms it clears to a new colour and swaps, with no depth
// buffer, no vsync and llvmpipe's cheapest setting for a frame this small
// (LP_NUM_THREADS=0, rasterising on the calling thread). It does nothing
// else; it ends when its window is closed.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWidth = 384;
constexpr int kHeight = 567;
constexpr Uint64 kFrameMs = 33;

bool handle(const SDL_Event& e)
{
    if (e.type == SDL_QUIT)
        return false;
    return !(e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

int fail(const char* what)
{
    std::fprintf(stderr, "skl_gl_clear_floor: %s: %s\n", what, SDL_GetError());
    SDL_Quit();
    return 1;
}

}

int main(int, char**)
{
    setenv("LP_NUM_THREADS", "0", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return fail("no video");
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("skl_gl_clear_floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
        kHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
    if (!window)
        return fail("no window");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        return fail("no GL");
    SDL_GL_SetSwapInterval(0);

    Uint64 n = 1;
    Uint64 due = SDL_GetTicks64();
    for (bool running = true; running;) {
        const Uint64 now = SDL_GetTicks64();
        if (now >= due) {
            glClearColor(float(n % 7) / 7.0f, float(n % 11) / 11.0f, float(n % 13) / 13.0f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            SDL_GL_SwapWindow(window);
            ++n;
            due += kFrameMs;
            if (due <= now)
                due += ((now - due) / kFrameMs + 1) * kFrameMs;
            continue;
        }
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, int(due - now))) {
            running = handle(e);
            while (running && SDL_PollEvent(&e))
                running = handle(e);
        }
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
