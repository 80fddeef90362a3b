// Another client resizes a window of the backend thousands of times in a
// burst: handling the burst costs the backend far fewer X requests than
// there were resizes (SDL spends two round trips on each size it is told),
// and the newest size is the one reported.
#include "support/xvfb.h"

#include "ui/platform/platform.h"
#include "ui/sdl/sdl_platform.h"
#include "ui/sdl/sdl_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib last: its macros (None, Status, Bool) clash with the toolkit's names.
#include <SDL_syswm.h>

namespace {

using ui::PlatformEvent;
using ui::WindowKind;

constexpr int kResizes = 2000;

std::pair<int, int> storm_size(int k) { return { 400 + k % 211, 580 + k % 157 }; }

using ResizeStormBackend = e2e::XvfbSuite;

TEST_F(ResizeStormBackend, AStormOfResizesCostsFewerRequestsThanResizesAndTheLastSizeIsReported)
{
    ASSERT_TRUE(server_started()) << server_error();
    for (WindowKind kind : { WindowKind::Raster, WindowKind::View3D }) {
        const std::string caption = kind == WindowKind::Raster ? "Storm 2D" : "Storm 3D";
        SCOPED_TRACE(caption);
        std::string error;
        std::unique_ptr<ui::Platform> platform = ui::sdl::create_platform(&error);
        ASSERT_NE(platform, nullptr) << error;
        std::unique_ptr<ui::PlatformWindow> window = platform->create_window({ kind, caption, 384, 567, true });
        auto* sdl_window = dynamic_cast<ui::sdl::SdlWindow*>(window.get());
        ASSERT_NE(sdl_window, nullptr);
        std::vector<PlatformEvent> events;
        const auto pump = [&] { platform->take_pending(events); };
        window->show();
        const e2e::XWindow xw = x().wait_for_window(caption, e2e::kDeadline, pump);
        ASSERT_NE(xw, 0u);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(sdl_window->handle(), &info));
        Display* display = info.info.x11.display;

        // The whole burst is queued before the backend looks.
        for (int k = 0; k < kResizes; ++k) {
            const auto [w, h] = storm_size(k);
            x().resize(xw, w, h);
        }
        x().sync();
        const auto [last_w, last_h] = storm_size(kResizes - 1);
        events.clear();
        const unsigned long before = XNextRequest(display);
        std::optional<ui::SizeF> reported;
        EXPECT_TRUE(e2e::wait_until([&] {
            for (const PlatformEvent& e : events)
                if (e.type == PlatformEvent::Type::Resized && e.window == window.get())
                    reported = e.size;
            events.clear();
            return reported == ui::SizeF { float(last_w), float(last_h) };
        }, e2e::kDeadline, pump)) << "last reported " << (reported ? reported->width : 0) << " x "
                                  << (reported ? reported->height : 0);
        const unsigned long requests = XNextRequest(display) - before;
        EXPECT_LT(requests, unsigned(kResizes)) << "X requests while taking in " << kResizes << " resizes";
        EXPECT_EQ(sdl_window->client_width(), last_w);
        EXPECT_EQ(sdl_window->client_height(), last_h);
        window.reset();
        platform.reset();
    }
}

}
