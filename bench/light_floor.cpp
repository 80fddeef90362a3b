// The light floor: the least any 30 Hz window that shows a changing picture
// must do. A bare SDL2 window that fills its frame with one colour (a new one
// every frame), copies it to the plain window surface (an X shared-memory
// blit) and presents it every 33 ms, waiting on absolute deadlines. With
// GDK_SCALE=2 it is a 768x1134 window, the game's size at 200 %. It does
// nothing else; it ends when its window is closed.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 384;
constexpr int kHeight = 567;
constexpr Uint64 kFrameMs = 33;

void present(SDL_Window* window, std::vector<uint32_t>& frame, int w, int h, Uint64 n)
{
    const uint32_t colour = 0xff000000u | uint32_t(n * 0x030507u & 0xffffffu);
    std::fill(frame.begin(), frame.end(), colour);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        return;
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    const int rows = std::min(h, surface->h);
    const size_t bytes = size_t(std::min(w, surface->w)) * 4;
    for (int y = 0; y < rows; ++y)
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch), &frame[size_t(y) * size_t(w)], bytes);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
}

bool handle(const SDL_Event& e)
{
    if (e.type == SDL_QUIT)
        return false;
    return !(e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

}

int main(int, char**)
{
    const char* scale_text = std::getenv("GDK_SCALE");
    const int scale = scale_text && std::atoi(scale_text) > 1 ? std::atoi(scale_text) : 1;
    const int w = kWidth * scale, h = kHeight * scale;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "skl_light_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("skl_light_floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, SDL_WINDOW_SHOWN);
    if (!window) {
        std::fprintf(stderr, "skl_light_floor: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    std::vector<uint32_t> frame(size_t(w) * size_t(h));
    Uint64 n = 1;
    Uint64 due = SDL_GetTicks64();
    for (bool running = true; running;) {
        const Uint64 now = SDL_GetTicks64();
        if (now >= due) {
            present(window, frame, w, h, n++);
            // The next deadline stays on the grid; a stall skips, never bursts.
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
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
