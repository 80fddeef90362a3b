// The SDL backend on a scaled X11 desktop: where the scale comes from, and
// windows that are the scale times their logical size in device pixels
// while the toolkit sees logical sizes, positions and a pixel ratio.
#include "e2e/frames.h"
#include "support/xvfb.h"

#include "ui/platform/platform.h"
#include "ui/sdl/sdl_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using ui::PlatformEvent;
using Type = PlatformEvent::Type;
using e2e::pattern;

class ScaledDesktop : public e2e::XvfbSuite {
protected:
    // Room for a 768 x 1134 window.
    static void SetUpTestSuite() { start_server({ "-screen", "0", "1600x1300x24" }); }
    void SetUp() override { ASSERT_TRUE(server_started()) << server_error(); }
    void TearDown() override
    {
        window.reset();
        platform.reset();
        x().set_resources("");
    }

    void pump()
    {
        PlatformEvent e;
        while (platform->poll_event(e))
            events.push_back(e);
    }
    std::optional<PlatformEvent> wait_for(Type type)
    {
        std::optional<PlatformEvent> found;
        e2e::wait_until([&] {
            const auto it = std::find_if(events.begin(), events.end(), [&](const PlatformEvent& e) { return e.type == type; });
            if (it != events.end())
                found = *it;
            return found.has_value();
        }, e2e::kDeadline, [this] { pump(); });
        return found;
    }

    std::unique_ptr<ui::Platform> platform;
    std::unique_ptr<ui::PlatformWindow> window;
    std::vector<PlatformEvent> events;
};

TEST_F(ScaledDesktop, WindowsAreScaledInDevicePixelsAndReportLogicalOnes)
{
    struct Case {
        const char* resources;
        const char* gdk_scale;
        float ratio;
        int width, height; // device px
    };
    const Case cases[] = {
        { "Xft.dpi:\t192\n", nullptr, 2, 768, 1134 },
        { "Xft.dpi:\t144\n", nullptr, 1.5f, 576, 851 },
        { "Xft.dpi:\t144\n", "2", 2, 768, 1134 },
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string caption = "Scaled " + std::to_string(++n);
        SCOPED_TRACE(caption);
        x().set_resources(c.resources);
        e2e::ScopedEnv env;
        env.set("GDK_SCALE", c.gdk_scale);
        std::string error;
        platform = ui::sdl::create_platform(&error);
        ASSERT_NE(platform, nullptr) << error;
        window = platform->create_window({ ui::WindowKind::Raster, caption, 384, 567, true });
        window->show();
        const e2e::XWindow xw = x().wait_for_window(caption, e2e::kDeadline, [this] { pump(); });
        ASSERT_NE(xw, 0u);
        const e2e::ScreenRect r = x().client_rect(xw);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(window->pixel_ratio(), c.ratio);
        EXPECT_EQ(platform->screen_scale(), 1.0f); // the game's numbers stay as they are
        EXPECT_EQ(window->frame_extents(), ui::Margins {}); // no window manager here
        EXPECT_NEAR(window->screen_origin().x, r.x / c.ratio, 1e-3);
        EXPECT_NEAR(window->screen_origin().y, r.y / c.ratio, 1e-3);

        // A device-sized frame shows pixel for pixel.
        e2e::Image frame = pattern(c.width, c.height);
        window->present(frame.get(), {});
        std::optional<std::string> shown;
        EXPECT_TRUE(e2e::wait_until([&] {
            shown = e2e::image_difference(x().screenshot(xw).get(), frame.get());
            return !shown;
        }, e2e::kDeadline, [this] { pump(); })) << shown.value_or("");

        // Input and the window system's sizes come back in logical px.
        events.clear();
        x().click(r.x + 301, r.y + 451);
        const std::optional<PlatformEvent> down = wait_for(Type::MouseDown);
        ASSERT_TRUE(down) << "no press";
        EXPECT_NEAR(down->position.x, 301 / c.ratio, 1e-3);
        EXPECT_NEAR(down->position.y, 451 / c.ratio, 1e-3);
        x().resize(xw, 600, 900);
        const std::optional<PlatformEvent> resized = wait_for(Type::Resized);
        ASSERT_TRUE(resized) << "no resize";
        EXPECT_EQ(resized->size, (ui::SizeF { std::round(600 / c.ratio), std::round(900 / c.ratio) }));

        window.reset();
        platform.reset();
    }
}

// A moving box presented as a game's frames are: the first frame whole,
// then only the device pixels of its old and new places. What the window
// shows at the end is the last frame, as a full present shows it.
TEST_F(ScaledDesktop, PartialFramesAddUpToAFullPresentOfTheLastFrame)
{
    struct Case {
        const char* resources;
        float ratio;
    };
    const Case cases[] = { { "Xft.dpi:\t144\n", 1.5f }, { "Xft.dpi:\t192\n", 2 } };
    for (const Case& c : cases) {
        const std::string caption = "Partial " + std::to_string(c.ratio);
        SCOPED_TRACE(caption);
        x().set_resources(c.resources);
        std::string error;
        platform = ui::sdl::create_platform(&error);
        ASSERT_NE(platform, nullptr) << error;
        window = platform->create_window({ ui::WindowKind::Raster, caption, 384, 567, true });
        ASSERT_EQ(window->pixel_ratio(), c.ratio);
        const int w = ui::device_length(384, c.ratio), h = ui::device_length(567, c.ratio);
        window->present(e2e::frame_with_box(w, h, c.ratio, e2e::kMovingBoxStart).get(), {});
        window->show();
        const e2e::XWindow xw = x().wait_for_window(caption, e2e::kDeadline, [this] { pump(); });
        ASSERT_NE(xw, 0u);
        const e2e::Image last = e2e::present_box_moves(*window, w, h, c.ratio);
        std::optional<std::string> shown;
        EXPECT_TRUE(e2e::wait_until([&] {
            shown = e2e::image_difference(x().screenshot(xw).get(), last.get());
            return !shown;
        }, e2e::kDeadline, [this] { pump(); })) << shown.value_or("");
        window.reset();
        platform.reset();
    }
}

}

namespace {

// A scale that would take the window past the screen (1600 x 1300 here)
// is taken only as far as the window, with the nominal frame of 16 x 39,
// still fits its usable area: the whole screen, where no window manager
// tells one, or what _NET_WORKAREA says. The height decides.
TEST_F(ScaledDesktop, ASettingPastTheScreenTakesTheLargestScaleThatFits)
{
    struct Case {
        const char* resources;
        const char* gdk_scale;
        std::optional<e2e::ScreenRect> work_area;
        int height; // device px
    };
    const e2e::ScreenRect panels { 100, 60, 1400, 1000 };
    const Case cases[] = {
        { "", "1e9", std::nullopt, 1261 },
        { "", "inf", std::nullopt, 1261 },
        { "", "9999999999999", std::nullopt, 1261 },
        { "Xft.dpi:\t100000\n", nullptr, std::nullopt, 1261 },
        { "", "1e9", panels, 961 },
        { "", "2", panels, 961 },
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string caption = "Huge " + std::to_string(++n);
        SCOPED_TRACE(caption);
        x().set_resources(c.resources);
        x().set_work_area(c.work_area);
        e2e::ScopedEnv env;
        env.set("GDK_SCALE", c.gdk_scale);
        std::string error;
        platform = ui::sdl::create_platform(&error);
        ASSERT_NE(platform, nullptr) << error;
        window = platform->create_window({ ui::WindowKind::Raster, caption, 384, 567, true });
        window->show();
        const e2e::XWindow xw = x().wait_for_window(caption, e2e::kDeadline, [this] { pump(); });
        ASSERT_NE(xw, 0u);
        const e2e::ScreenRect r = x().client_rect(xw);
        const e2e::ScreenRect area = c.work_area.value_or(e2e::ScreenRect { 0, 0, 1600, 1300 });
        EXPECT_EQ(r.height, c.height);
        EXPECT_LE(r.width + 16, area.width);
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 1600 && r.y + r.height <= 1300)
            << "on the screen: " << r.width << "x" << r.height << " at " << r.x << "," << r.y;
        EXPECT_NEAR(window->pixel_ratio(), c.height / 567.0, 1e-4);
        window.reset();
        platform.reset();
    }
    x().set_work_area(std::nullopt);
}

}
