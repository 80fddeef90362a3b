// What every floor does besides its frame: a window of the game's size, a
// frame due every 33 ms on a fixed grid, and waiting for events between
// frames until the window is closed.
#pragma once

#include <SDL.h>

#include <cstdio>

namespace {

constexpr int kWidth = 384;
constexpr int kHeight = 567;
constexpr Uint64 kFrameMs = 33;

// Says why `program` cannot go on, shuts SDL and gives the exit code.
int floor_failed(const char* program, const char* what)
{
    std::fprintf(stderr, "%s: %s: %s\n", program, what, SDL_GetError());
    SDL_Quit();
    return 1;
}

// False once the window was closed.
bool keeps_running(const SDL_Event& e)
{
    if (e.type == SDL_QUIT)
        return false;
    return !(e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

// Calls `present(n)` with n = 0, 1, 2, ... every 33 ms, waiting on absolute
// deadlines, until the window is closed.
template<class Present> void run_frames(Present present)
{
    Uint64 n = 0;
    Uint64 due = SDL_GetTicks64();
    for (bool running = true; running;) {
        const Uint64 now = SDL_GetTicks64();
        if (now >= due) {
            present(n++);
            // The next deadline stays on the grid; a stall skips, never bursts.
            due += kFrameMs;
            if (due <= now)
                due += ((now - due) / kFrameMs + 1) * kFrameMs;
            continue;
        }
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, int(due - now))) {
            running = keeps_running(e);
            while (running && SDL_PollEvent(&e))
                running = keeps_running(e);
        }
    }
}

}
