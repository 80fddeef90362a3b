// The floor of the 3D screen: a bare SDL2 OpenGL window of the game's size
// that paints the 2D floor's cairo frame every 33 ms and shows it as one
// 384x567 texture the cheapest way found under Mesa's llvmpipe (gl_blit.h):
// no depth buffer, no blending, one rasteriser thread, no vsync. It does
// nothing else; it ends when its window is closed.
#include "floor_frame.h"
#include "floor_loop.h"
#include "gl_blit.h"

#include <SDL.h>
#include <cairo.h>

#include <cstdlib>

int main(int, char**)
{
    setenv("LP_NUM_THREADS", "1", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return floor_failed("skl_gl_floor", "no video");
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("skl_gl_floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight,
        SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
    if (!window)
        return floor_failed("skl_gl_floor", "no window");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    GlBlit blit;
    if (!context || !blit.set_up())
        return floor_failed("skl_gl_floor", "no GL with framebuffer objects");
    SDL_GL_SetSwapInterval(0);

    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    run_frames([&](Uint64 n) {
        cairo_t* cr = cairo_create(image);
        paint(cr, kWidth, kHeight, n);
        cairo_destroy(cr);
        cairo_surface_flush(image);
        blit.show(window, cairo_image_surface_get_data(image), cairo_image_surface_get_stride(image) / 4);
    });
    cairo_surface_destroy(image);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
