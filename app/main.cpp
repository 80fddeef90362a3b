// The program entry: wires the platform, the application and the three
// screens, and runs the event loop.
#include "app/uMenu.h"
#include "content/content.h"
#include "game/random.h"
#include "game/uGame.h"
#include "game/uGame3D.h"
#include "ui/app/application.h"
#include "ui/sdl/sdl_platform.h"
#include "ui/tree/controls.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

int main()
{
    // Frames and pictures are large and come and go with their windows: a
    // fixed threshold keeps them in mappings of their own, handed back to
    // the system when freed (glibc's moving threshold would keep them).
    // The helper threads (font lookup, sound, gamepads) allocate little and
    // seldom: two arenas for all threads, not one more with its own slack
    // for each helper.
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 2);
#endif

    // Seeded once from the clock before any screen exists; never again.
    game::InitRandom();
    // Before the font thread starts: it reads the environment.
    ui::sdl::prepare_environment();
    ui::look_up_fonts_in_background();

    std::string error;
    std::unique_ptr<ui::Platform> platform = ui::sdl::create_platform(&error);
    if (!platform) {
        std::fprintf(stderr, "skitterlark: %s\n", error.c_str());
        return 1;
    }

    ui::Application app(*platform);
    app.set_orientations({ ui::Orientation::Portrait });
    app.register_form(MenuForm);
    app.register_form(GameForm);
    app.register_form(GameForm3D);
    try {
        app.set_window_icon(ui::Bitmap::from_png(content::find("icon-64.png"), "icon-64.png"));
        return app.run();
    } catch (const std::exception& e) {
        // A screen that cannot be built or shown: say why and end cleanly.
        std::fprintf(stderr, "skitterlark: %s\n", e.what());
        return 1;
    }
}
