// SDL reads a moved window's parent and then translates coordinates through
// it; a window manager may destroy that frame in between, and the server
// answers BadWindow. That must not end the program, as Xlib's default
// error handler would.
#include "support/xvfb.h"

#include "ui/platform/platform.h"
#include "ui/sdl/sdl_platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Xlib last: its macros (None, Status, Bool) clash with the toolkit's names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

class XErrorsBackend : public e2e::XvfbSuite { };

// Stands for Xlib's default handler, which would print the error and end the
// program: whatever the backend passes on reaches it.
int g_passed_on = 0;
int pass_on(Display*, XErrorEvent*)
{
    ++g_passed_on;
    return 0;
}

TEST_F(XErrorsBackend, ATranslationThroughAWindowThatWentAwayFailsWithoutEndingTheProgram)
{
    ASSERT_TRUE(server_started()) << server_error();
    const XErrorHandler before = XSetErrorHandler(pass_on);
    std::string error;
    std::unique_ptr<ui::Platform> platform = ui::sdl::create_platform(&error);
    ASSERT_NE(platform, nullptr) << error;
    std::unique_ptr<ui::PlatformWindow> window = platform->create_window({ ui::WindowKind::Raster, "errors", 384, 567, true });
    SDL_Window* sdl = nullptr;
    for (Uint32 id = 1; !sdl && id < 64; ++id)
        sdl = SDL_GetWindowFromID(id);
    ASSERT_NE(sdl, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11);
    Display* ours = info.info.x11.display;

    // Another client's window, as a frame is, gone before SDL's connection asks.
    Display* other = x().display();
    const ::Window frame = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(other, frame);
    XSync(other, False);

    int rx = 0, ry = 0;
    ::Window child = 0;
    EXPECT_FALSE(XTranslateCoordinates(ours, frame, DefaultRootWindow(ours), 5, 5, &rx, &ry, &child));
    XSync(ours, False);
    EXPECT_EQ(g_passed_on, 0);
    window.reset();
    platform.reset();
    XSetErrorHandler(before);
}

}
