// libdecor_scale: the smallest program that shows libdecor 0.1's title bar
// drawn in parts on a Wayland output at scale 2 (Debian 12: SDL 2.26,
// libdecor 0.1.1 with its cairo plugin). It shows a plain blue window for
// a minute and does nothing else.
//
//   SDL_VIDEODRIVER=wayland WAYLAND_DEBUG=client build/tools/libdecor_scale
//   SDL_VIDEODRIVER=wayland build/tools/libdecor_scale redraw
//
// On weston with --scale=2 the bar is half in the active look and half in
// the inactive one ("Skitterl" bright, "ark" grey). The protocol log shows
// why: libdecor makes its first buffers at scale 1, and once its surfaces
// enter the output it draws them at scale 2 and sends
//   wl_surface.attach, wl_surface.set_buffer_scale(2), wl_surface.commit,
//   wl_surface.damage_buffer(0, 0, 768, 48)
// so the damage reaches the compositor with the next commit only, and this
// commit carries the damage of the scale-1 buffer before it. With "redraw",
// the title is set to a look-alike and back after half a second: libdecor
// draws twice more, and the bar is whole.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstring>

int main(int argc, char** argv)
{
    const bool redraw = argc > 1 && std::strcmp(argv[1], "redraw") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* w = SDL_CreateWindow("Skitterlark", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 384, 567,
        SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w || !SDL_GL_CreateContext(w))
        return 1;
    auto glClearColor = reinterpret_cast<void (*)(float, float, float, float)>(SDL_GL_GetProcAddress("glClearColor"));
    auto glClear = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glClear"));
    SDL_ShowWindow(w);
    const Uint64 start = SDL_GetTicks64();
    bool redrawn = false;
    while (SDL_GetTicks64() - start < 60000) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT)
                return 0;
        glClearColor(0.2f, 0.6f, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(w);
        if (redraw && !redrawn && SDL_GetTicks64() - start > 500) {
            SDL_SetWindowTitle(w, "Skitterlark\xE2\x80\x8B");
            SDL_SetWindowTitle(w, "Skitterlark");
            redrawn = true;
        }
        SDL_Delay(33);
    }
    SDL_Quit();
    return 0;
}
