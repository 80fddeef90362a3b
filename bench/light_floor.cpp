// The light floor: the least any 30 Hz window that shows a changing picture
// must do. A bare SDL2 window that fills its frame with one colour (a new one
// every frame), copies it to the plain window surface (an X shared-memory
// blit) and presents it every 33 ms, waiting on absolute deadlines. With
// GDK_SCALE=2 it is a 768x1134 window, the game's size at 200 %. It does
// nothing else; it ends when its window is closed.
#include "floor_loop.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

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

}

int main(int, char**)
{
    const char* scale_text = std::getenv("GDK_SCALE");
    const int scale = scale_text && std::atoi(scale_text) > 1 ? std::atoi(scale_text) : 1;
    const int w = kWidth * scale, h = kHeight * scale;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return floor_failed("skl_light_floor", "no video");
    SDL_Window* window = SDL_CreateWindow("skl_light_floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, SDL_WINDOW_SHOWN);
    if (!window)
        return floor_failed("skl_light_floor", "no window");
    std::vector<uint32_t> frame(size_t(w) * size_t(h));
    // From 1: the first frame is not black, which ends a start-up.
    run_frames([&](Uint64 n) { present(window, frame, w, h, n + 1); });
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
