// Hover and focus looks of the menu's buttons on the real program, at
// 100 %, 150 % and 200 %: a button clicked with the mouse is not left lit
// after the game it opened, Tab reaches it with its glow (under the pointer
// too), and a fresh menu, whose first button has the focus, looks as if
// nothing had it until a key is used.
#include "e2e/e2e_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using e2e::GameTest;
using e2e::Image;
using e2e::XWindow;

// A band of rows of a client image, as its own image.
Image rows(cairo_surface_t* image, int first, int last, int left = 0, int right = e2e::kClientWidth)
{
    Image band(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, right - left, last - first));
    cairo_t* cr = cairo_create(band.get());
    cairo_set_source_surface(cr, image, -left, -first);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(band.get());
    return band;
}

// The largest difference of one colour channel between two images of one
// size. Two paintings of one look may be a unit apart here and there; a
// hover face or a focus glow is ten units and more.
int largest_difference(cairo_surface_t* a, cairo_surface_t* b)
{
    int largest = 0;
    for (int y = 0; y < cairo_image_surface_get_height(a); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(a); ++x) {
            const uint32_t p = e2e::pixel_at(a, x, y), q = e2e::pixel_at(b, x, y);
            for (int shift : { 0, 8, 16 })
                largest = std::max(largest, std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF)));
        }
    return largest;
}
constexpr int kSame = 2;
constexpr int kChanged = 8;

// "Play 2d", 394 to 438, with the 8 px its glow reaches.
constexpr int kPlay2dFirst = 386;
constexpr int kPlay2dLast = 446;
// The glow's band just above the button.
constexpr int kGlowFirst = 388;
constexpr int kGlowLast = 393;

struct Density {
    const char* name;
    const char* resources;
    double ratio;
};
// At 150 % a frame painted in parts does not yet always equal a full repaint
// (whole device pixels are left stale along damaged edges), which these
// comparisons of one moment's picture with another's would report.
constexpr Density kDensities[] = { { "100 %", "", 1 }, { "150 %", "Xft.dpi:\t144\n", 1.5 }, { "200 %", "Xft.dpi:\t192\n", 2 } };

class HoverFocusE2e : public GameTest {
protected:
    static void SetUpTestSuite() { start_server({ "-screen", "0", "1600x1300x24" }); }
    void TearDown() override
    {
        GameTest::TearDown();
        x().set_resources("");
    }
    void start_at(const Density& d)
    {
        x().set_resources(d.resources);
        renew();
        ASSERT_TRUE(start(d.ratio));
    }
    // Waits until the band of the menu's screenshot equals (or, with
    // `equal` false, differs from) `expected`.
    ::testing::AssertionResult band_becomes(const Image& expected, int first, int last, bool equal,
        const std::string& label)
    {
        Image now;
        int largest = 0;
        const bool ok = e2e::wait_until([&] {
            now = app().shot(menu());
            largest = largest_difference(rows(now.get(), first, last).get(), expected.get());
            return equal ? largest <= kSame : largest >= kChanged;
        });
        if (ok)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << label << ": largest difference " << largest << "; shot "
                                             << app().save(now.get(), label);
    }
};

TEST_F(HoverFocusE2e, APlayButtonClickedWithTheMouseIsUnlitAfterItsGameAndTabReachesItWithItsGlow)
{
    for (const Density& d : kDensities) {
        SCOPED_TRACE(d.name);
        start_at(d);
        const Image fresh = app().shot(menu());
        const Image unlit = rows(fresh.get(), kPlay2dFirst, kPlay2dLast);
        // Two games, each from Play 2d and back, the pointer then in the sky.
        for (int game_no = 0; game_no < 2; ++game_no) {
            // Apart, so that the second is no double click.
            XWindow game = 0;
            ASSERT_TRUE(open({ 120 + 150 * game_no, kPlay2d.y }, &game));
            x().request_close(game);
            ASSERT_TRUE(back_at_menu());
            const e2e::ScreenRect r = x().client_rect(menu());
            x().move_pointer(r.x + int(192 * d.ratio), r.y + int(120 * d.ratio));
            EXPECT_TRUE(band_becomes(unlit, kPlay2dFirst, kPlay2dLast, true, "unlit"));
        }
        // Tab: the site button, Play 3d, Play 2d with its glow.
        // Each step moves the glow below the monkey's reach (row 348 on).
        for (int k = 0; k < 3; ++k) {
            const Image before = rows(app().shot(menu()).get(), 348, e2e::kClientHeight);
            app().tap_key(menu(), "Tab");
            ASSERT_TRUE(band_becomes(before, 348, e2e::kClientHeight, false, "tab" + std::to_string(k)));
        }
        const Image no_glow = rows(fresh.get(), kGlowFirst, kGlowLast);
        EXPECT_TRUE(band_becomes(no_glow, kGlowFirst, kGlowLast, false, "glow"));
        // Under the pointer it keeps the glow.
        const Image focused = rows(app().shot(menu()).get(), kGlowFirst, kGlowLast);
        x().move_pointer(x().client_rect(menu()).x + int(60 * d.ratio), x().client_rect(menu()).y + int(416 * d.ratio));
        EXPECT_TRUE(band_becomes(focused, kGlowFirst, kGlowLast, true, "glow-hovered"));
        app().park_pointer();
        EXPECT_TRUE(quit());
    }
}

TEST_F(HoverFocusE2e, AFreshMenuLooksUnfocusedAndSpacePressesPlay3d)
{
    // Play 3d left of its caption and the monkey, glow band included.
    auto play3d_band = [this] { return rows(app().shot(menu()).get(), 332, 384, 8, 100); };
    for (const Density& d : kDensities) {
        SCOPED_TRACE(d.name);
        start_at(d);
        const Image fresh = play3d_band();
        app().tap_key(menu(), "space");
        std::string why;
        const XWindow game = app().wait_for_other(menu(), e2e::shows_get_ready, "space-play3d", &why);
        ASSERT_NE(game, 0u) << why;
        x().request_close(game);
        ASSERT_TRUE(back_at_menu());
        // Play 3d shows its focus now that a key was used; once the focus
        // moves on, it looks as it did at the start.
        int largest = 0;
        EXPECT_TRUE(e2e::wait_until([&] {
            largest = largest_difference(play3d_band().get(), fresh.get());
            return largest >= kChanged;
        })) << "no glow on Play 3d after a key: largest difference " << largest;
        app().tap_key(menu(), "Tab");
        EXPECT_TRUE(e2e::wait_until([&] {
            largest = largest_difference(play3d_band().get(), fresh.get());
            return largest <= kSame;
        })) << "the fresh menu's Play 3d is not its unfocused look: largest difference " << largest << "; shot "
            << app().save(app().shot(menu()).get(), "unfocused-again");
        EXPECT_TRUE(quit());
    }
}

}
