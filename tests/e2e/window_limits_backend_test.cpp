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

// A screen wider than GL's largest drawable (16384 with llvmpipe).
struct WideScreenBackend : e2e::XvfbSuite {
    static void SetUpTestSuite() { start_server({ "-screen", "0", "17000x700x24" }); }
};

// The window GL draws into: the top-level's child where it has one.
e2e::XWindow gl_drawable_of(const e2e::Xvfb& x, e2e::XWindow top)
{
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned n = 0;
    XQueryTree(x.display(), top, &root, &parent, &children, &n);
    const e2e::XWindow drawable = n == 1 ? children[0] : top;
    if (children)
        XFree(children);
    return drawable;
}

int width_of(const e2e::Xvfb& x, e2e::XWindow w)
{
    XWindowAttributes a {};
    XGetWindowAttributes(x.display(), w, &a);
    return a.width;
}

// Another client sizes the 3D view past what GL can draw, and the view
// draws before it has heard: GL's drawable stays within GL's limit, and the
// frame is drawn, not dropped.
TEST_F(WideScreenBackend, TheGlDrawableKeepsItsSizeWhileAnotherClientSizesTheViewPastGlsLimit)
{
    ASSERT_TRUE(server_started()) << server_error();
    constexpr int kGlLimit = 16384;
    std::string error;
    std::unique_ptr<ui::Platform> platform = ui::sdl::create_platform(&error);
    ASSERT_NE(platform, nullptr) << error;
    {
        auto window = platform->create_window({ WindowKind::View3D, "Wide view", 384, 567, true });
        auto* view = dynamic_cast<ui::sdl::GlView*>(window.get());
        ASSERT_NE(view, nullptr);
        const auto pump = [&] {
            PlatformEvent e;
            while (platform->poll_event(e)) {
            }
        };
        window->show();
        const e2e::XWindow xw = x().wait_for_window("Wide view", e2e::kDeadline, pump);
        ASSERT_NE(xw, 0u);
        ASSERT_TRUE(view->has_gl()) << view->gl_error();

        e2e::Image layer(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 384, 567));
        cairo_t* cr = cairo_create(layer.get());
        cairo_set_source_rgb(cr, 0, 0.5, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        ui::LayerFrame f;
        f.box = { 0, 0, 384, 567 };
        f.opaque = true;

        XResizeWindow(x().display(), xw, 32767, 700);
        XSync(x().display(), False);
        // The server has the new size; the view has not been told.
        const e2e::XWindow drawable = gl_drawable_of(x(), xw);
        EXPECT_LE(width_of(x(), drawable), kGlLimit);
        window->present_layer(layer.get(), f);
        e2e::Image back(view->read_back());
        ASSERT_NE(back, nullptr) << "no frame drawn";
        EXPECT_EQ(e2e::pixel_at(back.get(), 10, 10), 0xFF0080FFu);
        EXPECT_LE(width_of(x(), drawable), kGlLimit);

        // Told, the view holds the window at the limit, and so its drawable.
        EXPECT_TRUE(e2e::wait_until([&] { return x().client_rect(xw).width == kGlLimit; }, e2e::kDeadline, pump));
        EXPECT_EQ(width_of(x(), drawable), kGlLimit);
    }
    platform.reset();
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
