// Pictures: where each wrap mode puts a picture, and how it is drawn there.
#include "paint_canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui;
using namespace paint_test;

struct WrapCase {
    const char* name;
    WrapMode mode;
    SizeF box;
    int pw, ph;
    RectF expected;
};

class PictureRect : public ::testing::TestWithParam<WrapCase> { };

TEST_P(PictureRect, PlacesThePictureByItsMode)
{
    const WrapCase& c = GetParam();
    Image image;
    image.set_size(c.box);
    image.set_wrap_mode(c.mode);
    image.set_bitmap(coordinate_picture(c.pw, c.ph));
    RectF r = image.picture_rect();
    EXPECT_EQ(r, c.expected) << "expected (" << c.expected.x << ", " << c.expected.y << ") " << c.expected.width << "x"
                             << c.expected.height << ", actual (" << r.x << ", " << r.y << ") " << r.width << "x" << r.height;
}

INSTANTIATE_TEST_SUITE_P(Modes, PictureRect,
    ::testing::Values(
        WrapCase { "CenterHalfRoundsDownToEven", WrapMode::Center, { 4, 4 }, 3, 3, { 0, 0, 3, 3 } },
        WrapCase { "CenterOneAndAHalfRoundsUpToEven", WrapMode::Center, { 6, 6 }, 3, 3, { 2, 2, 3, 3 } },
        WrapCase { "CenterBackground", WrapMode::Center, { 384, 567 }, 949, 716, { -282, -74, 949, 716 } },
        WrapCase { "CenterGroundStrip", WrapMode::Center, { 384, 24 }, 871, 26, { -244, -1, 871, 26 } },
        WrapCase { "StretchIgnoresProportions", WrapMode::Stretch, { 50, 50 }, 133, 110, { 0, 0, 50, 50 } },
        WrapCase { "FitExactSize", WrapMode::Fit, { 133, 110 }, 133, 110, { 0, 0, 133, 110 } },
        WrapCase { "FitNeverEnlarges", WrapMode::Fit, { 50, 50 }, 10, 20, { 20, 15, 10, 20 } },
        WrapCase { "FitSmallHalfRoundsToEven", WrapMode::Fit, { 4, 4 }, 3, 3, { 0, 0, 3, 3 } },
        WrapCase { "FitShrinksUniformlyOnWholePixels", WrapMode::Fit, { 50, 50 }, 133, 110, { 0, 4, 50, 42 } },
        WrapCase { "FitCornersRoundOnTheirOwn", WrapMode::Fit, { 50, 50 }, 100, 200, { 12, 0, 26, 50 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImagePaint, CenterDrawsPixelForPixelAndIsNotCutOffByTheBox)
{
    Scene scene;
    auto* image = scene.add<Image>({ 5, 5, 2, 2 });
    image->set_wrap_mode(WrapMode::Center);
    image->set_bitmap(coordinate_picture(4, 4)); // lands at (-1, -1) in the box
    Canvas canvas(12, 12);
    canvas.paint(*image);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(hex(canvas.at(4 + x, 4 + y)), hex(0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 40) << 8));
    }
    EXPECT_EQ(canvas.alpha(3, 4), 0);
    EXPECT_EQ(canvas.alpha(8, 8), 0);
}

TEST(ImagePaint, AtAFractionalDensityThePictureIsCopiedOntoWholeDevicePixels)
{
    // At 150 % the 3 x 3 picture at (1, 1) covers device px 1.5 to 6: it is
    // scaled once to 5 x 5 and copied from device pixel 2, with no pixel
    // left half covered (a second, filtered scaling would do that).
    Scene scene;
    auto* image = scene.add<Image>({ 1, 1, 3, 3 });
    image->set_wrap_mode(WrapMode::Center);
    image->set_bitmap(coordinate_picture(3, 3));
    Canvas canvas(10, 10);
    cairo_scale(canvas.cr(), 1.5, 1.5);
    canvas.paint(*image);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 7 && y >= 2 && y < 7;
            EXPECT_EQ(canvas.alpha(x, y), inside ? 255 : 0) << "(" << x << ", " << y << ")";
        }
}

TEST(ImagePaint, StretchFillsTheBoxToItsEdges)
{
    Scene scene;
    auto* image = scene.add<Image>({ 0, 0, 20, 10 });
    image->set_wrap_mode(WrapMode::Stretch);
    image->set_bitmap(coordinate_picture(2, 1)); // black | red
    Canvas canvas(22, 12);
    canvas.paint(*image);
    EXPECT_EQ(hex(canvas.at(0, 0)), "#FF000000");
    EXPECT_EQ(hex(canvas.at(0, 9)), "#FF000000");
    EXPECT_EQ(hex(canvas.at(19, 9)), "#FF280000");
    EXPECT_EQ(canvas.alpha(20, 5), 0);
    EXPECT_EQ(canvas.alpha(10, 10), 0);
}

TEST(ImagePaint, FitDrawsADownscaledPictureOnItsRoundedRows)
{
    Scene scene;
    auto* image = scene.add<Image>({ 0, 0, 10, 10 });
    image->set_bitmap(coordinate_picture(40, 20)); // a quarter: 10 x 5 at y 2.5, rows 2 to 8
    Canvas canvas(10, 10);
    canvas.paint(*image);
    EXPECT_EQ(canvas.alpha(5, 1), 0);
    EXPECT_EQ(canvas.alpha(5, 2), 255);
    EXPECT_EQ(canvas.alpha(5, 7), 255);
    EXPECT_EQ(canvas.alpha(5, 8), 0);
    EXPECT_EQ(canvas.alpha(0, 5), 255);
    EXPECT_EQ(canvas.alpha(9, 5), 255);
}

TEST(ImagePaint, ShrinkingAveragesThePixelsItDropsRatherThanPickingSome)
{
    // One-pixel black and white columns shrunk by three: a filter that only
    // samples sees pure black or pure white, an averaging one greys.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 30);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int x = 0; x < 30; x += 2)
        cairo_rectangle(cr, x, 0, 1, 30);
    cairo_fill(cr);
    cairo_destroy(cr);
    Scene scene;
    auto* image = scene.add<Image>({ 0, 0, 10, 10 });
    image->set_wrap_mode(WrapMode::Stretch);
    image->set_bitmap(Bitmap::adopt(s));
    Canvas canvas(10, 10);
    canvas.paint(*image);
    for (int x = 1; x < 9; ++x)
        EXPECT_TRUE(near("grey", canvas.red(x, 5), 128, 64)) << "column " << x << ": " << hex(canvas.at(x, 5));
}

}

namespace {

// Rows 0-1 clear, 2-5 opaque green, row 6 half-transparent red, 7-8 opaque
// blue, 9 clear: the longest opaque run is rows 2 to 5.
ui::Bitmap banded_picture()
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 6, 10);
    cairo_surface_flush(s);
    for (int y = 0; y < 10; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        for (int x = 0; x < 6; ++x)
            row[x] = y < 2 || y == 9 ? 0 : y <= 5 ? 0xFF00FF00 : y == 6 ? 0x80800000 : 0xFF0000FF;
    }
    cairo_surface_mark_dirty(s);
    return ui::Bitmap::adopt(s);
}

TEST(ImagePaint, OpaqueRowsAreTheLongestRunOfWhollyOpaqueRows)
{
    EXPECT_EQ(banded_picture().opaque_rows(), (std::pair { 2, 6 }));
    Bitmap clear = Bitmap::adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 3));
    const auto none = clear.opaque_rows();
    EXPECT_EQ(none.first, none.second);
    // One transparent pixel takes its row out.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 3);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, 3, 0, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    EXPECT_EQ(Bitmap::adopt(s).opaque_rows(), (std::pair { 1, 3 }));
}

TEST(ImagePaint, APictureWithOpaqueRowsStillLetsItsClearAndHalfClearRowsThrough)
{
    Scene scene;
    auto* image = scene.add<Image>({ 1, 1, 6, 10 });
    image->set_wrap_mode(WrapMode::Center);
    image->set_bitmap(banded_picture());
    Canvas canvas(8, 12, 0xFFFFFFFF);
    canvas.paint(*image);
    EXPECT_EQ(hex(canvas.at(3, 1)), "#FFFFFFFF") << "clear row";
    EXPECT_EQ(hex(canvas.at(3, 4)), "#FF00FF00") << "opaque row";
    EXPECT_TRUE(near("red over white", canvas.red(3, 7), 0xFF, 1));
    EXPECT_TRUE(near("white under half red", canvas.green(3, 7), 0x7F, 1));
    EXPECT_EQ(hex(canvas.at(3, 9)), "#FF0000FF") << "opaque row outside the longest run";
    EXPECT_EQ(hex(canvas.at(3, 10)), "#FFFFFFFF") << "clear row";
    EXPECT_EQ(hex(canvas.at(0, 4)), "#FFFFFFFF") << "beside the picture";
}

}
