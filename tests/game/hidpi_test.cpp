// The screens on a HiDPI display. Painted at the display's density, each
// screen scaled back down to 100 % shows its 100 % picture, and its text has
// edges finer than the 100 % pixels: no 100 % frame enlarged. A window that
// changes density (moved to another screen) repaints at the new one.
#include "screens.h"
#include "support/harness.h"
#include "ui/extents.h"
#include "ui/layout_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>
#include <sstream>

namespace {

using screens::centre;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using OwnedImage = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// `image` scaled by `scale` into a w x h image, smoothly unless told.
OwnedImage scaled(cairo_surface_t* image, double scale, int w, int h, cairo_filter_t filter = CAIRO_FILTER_GOOD)
{
    OwnedImage out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* cr = cairo_create(out.get());
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out.get());
    return out;
}

int channel_difference(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift : { 0, 8, 16, 24 })
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return worst;
}

// How far two pictures of one size are apart: the mean of each pixel's
// largest channel difference, and the share of pixels off by more than a
// quarter of the range. Smooth scaling moves edges by a fraction of a pixel
// and no more.
struct Closeness {
    double mean = 0;
    double far_share = 0;
};

Closeness closeness(cairo_surface_t* a, cairo_surface_t* b)
{
    const int w = cairo_image_surface_get_width(b), h = cairo_image_surface_get_height(b);
    double sum = 0;
    long far = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int d = channel_difference(skl::test::pixel_at(a, x, y), skl::test::pixel_at(b, x, y));
            sum += d;
            far += d > 64;
        }
    return { sum / (double(w) * h), double(far) / (double(w) * h) };
}

// `image` enlarged by `ratio` to w x h: nearest with either rounding of a
// device pixel whose centre falls on the edge of a logical one, or bilinear.
std::vector<OwnedImage> enlargements(cairo_surface_t* image, double ratio, int w, int h)
{
    std::vector<OwnedImage> all;
    for (double nudge : { -0.01, 0.01, 0.0 }) {
        OwnedImage out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
        cairo_t* cr = cairo_create(out.get());
        cairo_translate(cr, nudge, nudge);
        cairo_scale(cr, ratio, ratio);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), nudge == 0 ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(out.get());
        all.push_back(std::move(out));
    }
    return all;
}

// The share of the pixels in `box` (device px) that differ by more than a
// quarter of the range from every enlargement of the 100 % picture: sharp
// edges there are finer than its pixels.
double finer_than_enlarged(cairo_surface_t* dense, cairo_surface_t* hundred, double ratio, const ui::RectF& box)
{
    const int w = cairo_image_surface_get_width(dense), h = cairo_image_surface_get_height(dense);
    double least = 1;
    for (const OwnedImage& big : enlargements(hundred, ratio, w, h)) {
        long far = 0, all = 0;
        for (int y = int(box.y); y < int(box.bottom()); ++y)
            for (int x = int(box.x); x < int(box.right()); ++x) {
                far += channel_difference(skl::test::pixel_at(dense, x, y), skl::test::pixel_at(big.get(), x, y)) > 64;
                ++all;
            }
        least = std::min(least, double(far) / double(all));
    }
    return least;
}

struct Density {
    float ratio;
    int width, height; // the window in device px
};
constexpr Density kDensities[] = { { 2, 768, 1134 }, { 1.5f, 576, 851 } };

class HiDpiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.error().empty()) << h.error(); }

    // `form` as it stands at 100 %, then at each density: its size, its
    // picture scaled back, and the edges of `text`.
    void look(ui::Form& form, const ui::Control& text, const std::string& state)
    {
        SCOPED_TRACE(state);
        ui::HeadlessWindow& window = h.window(form);
        window.ratio = 1;
        cairo_surface_t* shown = h.frame(form);
        const int w = cairo_image_surface_get_width(shown), hh = cairo_image_surface_get_height(shown);
        ASSERT_EQ(w, 384);
        ASSERT_EQ(hh, 567);
        const OwnedImage hundred = scaled(shown, 1, w, hh);
        const ui::RectF box = ui::to_form(text, { 0, 0, text.width(), text.height() });
        for (const Density& d : kDensities) {
            SCOPED_TRACE(std::to_string(int(d.ratio * 100)) + " %");
            window.ratio = d.ratio;
            cairo_surface_t* dense = h.frame(form);
            ASSERT_EQ(cairo_image_surface_get_width(dense), d.width);
            ASSERT_EQ(cairo_image_surface_get_height(dense), d.height);

            const OwnedImage back = scaled(dense, 1 / d.ratio, w, hh);
            const Closeness c = closeness(back.get(), hundred.get());
            // Measured: means up to 3.2 and shares up to 0.8 %; the picture
            // one logical pixel off gives shares of 1.7 % and more.
            EXPECT_LE(c.mean, 3.5);
            EXPECT_LE(c.far_share, 0.012);

            const ui::RectF device_box { box.x * d.ratio, box.y * d.ratio, box.width * d.ratio, box.height * d.ratio };
            // Measured: 1.1 % to 3.5 % of the text's box; 0 for an enlargement.
            EXPECT_GE(finer_than_enlarged(dense, hundred.get(), d.ratio, device_box), 0.005);
        }
        window.ratio = 1;
    }

    skl::test::Harness h { screens::register_screens };

private:
    screens::ScriptedRandom m_draws { 0.7 };
    const screens::DealFrom m_dealing { m_draws };
    const screens::ScoreFolder m_folder { "hidpi" };
    const std::string m_scores = m_folder.point_screens_at();
};

TEST_F(HiDpiTest, EveryScreenScaledBackShowsItsHundredPercentPictureAndFinerText)
{
    h.run_for(300); // the title somewhere on its way
    look(*MenuForm, *MenuForm->LogoLBL, "menu");

    h.click(*MenuForm, centre(*MenuForm->Play2dBTN));
    TGameForm& two = *GameForm;
    ASSERT_TRUE(two.visible());
    two.GameLoopTimer(nullptr);
    look(two, ui::require<ui::Label>(two, "GetReadyLBL"), "2D get-ready");
    h.click(two, { 192, 60 });
    for (int k = 0; k < 60; ++k) {
        two.BirdSprite->set_y(260);
        two.GameLoopTimer(nullptr);
    }
    two.BirdSprite->set_y(430);
    two.GameLoopTimer(nullptr);
    ASSERT_TRUE(two.IsGameOver);
    look(two, ui::require<ui::Label>(two, "GameOverLBL"), "2D game over");
    h.request_close(two);
    h.run_for(100);

    h.click(*MenuForm, centre(*MenuForm->PlayBTN));
    TGameForm3D& three = *GameForm3D;
    ASSERT_TRUE(three.visible());
    three.GameLoopTimer(nullptr);
    look(three, ui::require<ui::Label>(three, "GetReadyLBL"), "3D get-ready");
}

}
