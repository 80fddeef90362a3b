// The largest size a window of the backend offers a window manager: the
// usable area of the display (what panels leave free, _NET_WORKAREA), not
// the whole of it; and for the 3D view no more than one GL texture holds
// and one viewport covers, whichever is smaller.
#include "support/xvfb.h"

#include "ui/platform/platform.h"
#include "ui/sdl/gl_view.h"
#include "ui/sdl/sdl_platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

// Xlib last: its macros (None, Status, Bool) clash with the toolkit's names.
#include <SDL_opengl.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using ui::PlatformEvent;
using ui::WindowKind;

// The private server's screen.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// What a desktop with a panel along the bottom says is free, as a window
// manager or panel sets it on the root window; nullopt removes it.
void set_work_area(const e2e::Xvfb& x, std::optional<e2e::ScreenRect> area)
{
    Display* d = x.display();
    const Atom work_area = XInternAtom(d, "_NET_WORKAREA", False);
    if (area) {
        const long values[4] = { area->x, area->y, area->width, area->height };
        XChangeProperty(d, DefaultRootWindow(d), work_area, XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(values), 4);
    } else {
        XDeleteProperty(d, DefaultRootWindow(d), work_area);
    }
    XSync(d, False);
}

struct WindowLimitsBackend : e2e::XvfbSuite {
    void TearDown() override { set_work_area(x(), std::nullopt); }
};

TEST_F(WindowLimitsBackend, TheLargestWindowIsTheUsableAreaOfTheDisplayNotTheWholeOfIt)
{
    ASSERT_TRUE(server_started()) << server_error();
    struct Case {
        const char* name;
        std::optional<e2e::ScreenRect> work_area;
        int max_width;
        int max_height;
    };
    const Case cases[] = {
        { "a panel 124 px high", e2e::ScreenRect { 0, 0, kScreenWidth, 900 }, kScreenWidth, 900 },
        { "a panel 80 px wide on the left", e2e::ScreenRect { 80, 0, kScreenWidth - 80, kScreenHeight }, kScreenWidth - 80,
            kScreenHeight },
        { "no work area said", std::nullopt, kScreenWidth, kScreenHeight },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_work_area(x(), c.work_area);
        std::string error;
        std::unique_ptr<ui::Platform> platform = ui::sdl::create_platform(&error);
        ASSERT_NE(platform, nullptr) << error;
        auto window = platform->create_window({ WindowKind::Raster, "Limits", 384, 567, true });
        window->show();
        const auto pump = [&] {
            PlatformEvent e;
            while (platform->poll_event(e)) {
            }
        };
        const e2e::XWindow xw = x().wait_for_window("Limits", e2e::kDeadline, pump);
        ASSERT_NE(xw, 0u);
        const auto hints = x().size_hints(xw);
        ASSERT_TRUE(hints);
        EXPECT_EQ(hints->second.width, c.max_width);
        EXPECT_EQ(hints->second.height, c.max_height);
        window.reset();
        platform.reset();
    }
}

TEST(GlDrawableLimit, IsTheSmallerOfTheTextureSizeAndTheViewportInEachDirection)
{
    struct Case {
        int texture;
        int viewport_w;
        int viewport_h;
        std::optional<std::pair<int, int>> limit;
    };
    const Case cases[] = {
        { 16384, 16384, 16384, std::pair { 16384, 16384 } },
        // A viewport narrower than the texture, in either direction.
        { 16384, 8192, 16384, std::pair { 8192, 16384 } },
        { 16384, 16384, 4096, std::pair { 16384, 4096 } },
        // A texture smaller than the viewport.
        { 4096, 16384, 8192, std::pair { 4096, 4096 } },
        // GL said nothing usable: no limit rather than a window of no size.
        { 0, 16384, 16384, std::nullopt },
        { 16384, 0, 16384, std::nullopt },
        { 16384, 16384, 0, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.texture) + ", " + std::to_string(c.viewport_w) + " x " + std::to_string(c.viewport_h));
        // GL as a driver with these limits answers.
        const auto reported = [&c](unsigned name, int* values) {
            if (name == GL_MAX_TEXTURE_SIZE) {
                values[0] = c.texture;
            } else if (name == GL_MAX_VIEWPORT_DIMS) {
                values[0] = c.viewport_w;
                values[1] = c.viewport_h;
            }
        };
        EXPECT_EQ(ui::sdl::gl_drawable_limit(reported), c.limit);
    }
}

}
