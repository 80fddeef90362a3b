// The floor the game's costs are measured against: a bare SDL2 window of the
// game's size that paints one simple cairo frame every 33 ms and presents it
// the cheapest way there is (the plain window surface, an X shared-memory
// blit), waiting on absolute deadlines. It does nothing else; it ends when
// its window is closed.
#include "floor_frame.h"
#include "floor_loop.h"

#include <SDL.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Paints straight into the window surface when its layout is cairo's;
// otherwise through an image and a blit.
void present(SDL_Window* window, Uint64 frame)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        return;
    const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888
        || surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    cairo_surface_t* target = direct
        ? cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface->pixels), CAIRO_FORMAT_RGB24,
              surface->w, surface->h, surface->pitch)
        : cairo_image_surface_create(CAIRO_FORMAT_RGB24, surface->w, surface->h);
    cairo_t* cr = cairo_create(target);
    paint(cr, surface->w, surface->h, frame);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    if (!direct) {
        SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(target), surface->w,
            surface->h, 32, cairo_image_surface_get_stride(target), SDL_PIXELFORMAT_RGB888);
        SDL_BlitSurface(image, nullptr, surface, nullptr);
        SDL_FreeSurface(image);
    }
    cairo_surface_destroy(target);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
}

}

int main(int, char**)
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return floor_failed("skl_floor", "no video");
    SDL_Window* window = SDL_CreateWindow("skl_floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
        kHeight, SDL_WINDOW_SHOWN);
    if (!window)
        return floor_failed("skl_floor", "no window");

    run_frames([&](Uint64 n) { present(window, n); });
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
