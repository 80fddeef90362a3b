// Pictures: where each wrap mode puts a picture, and how it is drawn there.
#include "paint_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include <string>
#include <vector>

namespace ui::detail {
extern bool g_turn_direct;
}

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


struct TurnCase {
    double scale;
    float x, y;
};

// The monkey turned by `degrees` at (x, y), over a sky of one colour.
struct TurnedSprite {
    TurnedSprite(const TurnCase& c, const ui::Bitmap& picture, double degrees, int w, int h)
        : canvas(w, h, 0xFF4080C0)
    {
        auto* image = scene.add<Image>({ c.x, c.y, 50, 50 });
        image->set_wrap_mode(WrapMode::Stretch);
        image->set_bitmap(picture);
        image->set_rotation_angle(float(degrees));
        cairo_scale(canvas.cr(), c.scale, c.scale);
        sprite = image;
    }
    Scene scene;
    Canvas canvas;
    Image* sprite;
};

// A turned frame is drawn once and then copied: at any density, angle and
// picture it is the turn that cairo draws straight onto the target, but for
// the last bit of the bilinear weights, which cairo's own draw leaves to where
// the picture lies and what is clipped.
TEST(ImagePaint, ATurnedPictureIsTheTurnCairoDraws)
{
    const TurnCase cases[] { { 1, 96, 248 }, { 1, 37, 11 }, { 1.5, 33, 17 }, { 2, 12, 21 } };
    for (const TurnCase& c : cases) {
        const int size = int(std::lround(50 * c.scale));
        const ui::Bitmap pictures[] { sprite_picture(size, 0x3355), sprite_picture(size, 0xc0a0) };
        const int w = int(std::ceil((c.x + 90) * c.scale)), h = int(std::ceil((c.y + 90) * c.scale));
        for (int round = 0; round < 2; ++round)
            for (double degrees : { 5.0, 10.0, 30.0, 45.0, 60.0, 85.0 })
                for (int which = 0; which < 2; ++which) {
                    TurnedSprite cached(c, pictures[which], degrees, w, h), direct(c, pictures[which], degrees, w, h);
                    cached.canvas.paint(*cached.sprite);
                    ui::detail::g_turn_direct = true;
                    direct.canvas.paint(*direct.sprite);
                    ui::detail::g_turn_direct = false;
                    const Differences d = differences(cached.canvas, direct.canvas, w, h);
                    // Of the sprite's 2,500 to 10,000 pixels, cairo's own draw
                    // changes some 10 to 30 by a level or two when it moves
                    // by whole pixels.
                    EXPECT_LE(d.worst, 2) << "scale " << c.scale << ", " << degrees << " degrees, picture " << which;
                    EXPECT_LE(d.count, size * size / 20) << "scale " << c.scale << ", " << degrees << " degrees, picture " << which;
                    // The bound is far below what a turn of the wrong angle gives.
                    TurnedSprite next(c, pictures[which], degrees + 5, w, h);
                    next.canvas.paint(*next.sprite);
                    EXPECT_GT(differences(next.canvas, direct.canvas, w, h).count, size * size / 20) << degrees << " + 5 degrees";
                }
    }
}

// What a frame shows of the turned monkey does not depend on where it lies
// by whole pixels, nor on the damage clip it is painted in.
TEST(ImagePaint, ATurnedPictureIsTheSameWhereverItLiesAndHoweverItIsClipped)
{
    const ui::Bitmap picture = sprite_picture(50, 0x3355);
    for (double degrees : { 5.0, 35.0, 90.0 - 5.0 }) {
        TurnedSprite here({ 1, 20, 20 }, picture, degrees, 200, 200);
        TurnedSprite there({ 1, 20 + 37, 20 + 81 }, picture, degrees, 200, 200);
        TurnedSprite clipped({ 1, 20, 20 }, picture, degrees, 200, 200);
        cairo_rectangle(clipped.canvas.cr(), 30, 43, 21, 9);
        cairo_clip(clipped.canvas.cr());
        for (const TurnedSprite* s : { &here, &there, &clipped })
            s->canvas.paint(*s->sprite);
        int moved = 0, cut = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                moved += here.canvas.at(x, y) != there.canvas.at(x + 37, y + 81);
                const bool inside = x >= 30 && x < 51 && y >= 43 && y < 52;
                cut += clipped.canvas.at(x, y) != (inside ? here.canvas.at(x, y) : 0xFF4080C0u);
            }
        EXPECT_EQ(moved, 0) << degrees << " degrees: pixels that differ when the sprite moves by whole pixels";
        EXPECT_EQ(cut, 0) << degrees << " degrees: pixels that differ inside the clip, or changed outside it";
    }
}

// A copy of the pixels of `picture` in [x, x + w) x [y, y + h), or one colour.
ui::Bitmap part_of(const ui::Bitmap& picture, int x, int y, int w, int h, std::optional<uint32_t> colour = {})
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (colour)
        cairo_set_source_rgb(cr, (*colour >> 16 & 0xFF) / 255.0, (*colour >> 8 & 0xFF) / 255.0, (*colour & 0xFF) / 255.0);
    else
        cairo_set_source_surface(cr, picture.surface(), -x, -y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return ui::Bitmap::adopt(s);
}

// The part of a large picture that a window of the usual size shows may be
// stored apart: a frame whose clip lies in it paints from it, any other from
// the whole picture, and both give the same pixels.
TEST(ImagePaint, APictureDrawsWhatAClipShowsFromItsShownPartWhenThePartHoldsIt)
{
    struct Clip {
        const char* name;
        RectF r;
        bool in_part;
    };
    // The picture lies at (-6, -4) in a 30x20 box; its part [8, 34) x [5, 26)
    // is box [2, 28) x [1, 22).
    const Clip clips[] { { "the whole box", { 0, 0, 30, 20 }, false }, { "inside the part", { 2, 1, 26, 19 }, true },
        { "a damage rect in it", { 10, 6, 5, 4 }, true }, { "across its left edge", { 1, 6, 5, 4 }, false } };
    for (const Clip& c : clips)
        for (bool poisoned : { false, true }) {
            ui::Bitmap whole = part_of(sprite_picture(42, 0x4477), 0, 0, 42, 28);
            const ui::Bitmap reference = part_of(whole, 0, 0, 42, 28);
            whole.set_shown_part(part_of(whole, 8, 5, 26, 21, poisoned ? std::optional<uint32_t>(0xFF0000) : std::nullopt), 8, 5);
            Canvas with_part(40, 30, 0xFF202020), without(40, 30, 0xFF202020);
            for (auto [canvas, picture] : { std::pair<Canvas*, const ui::Bitmap*> { &with_part, &whole }, { &without, &reference } }) {
                Scene scene;
                auto* image = scene.add<Image>({ 3, 2, 30, 20 });
                image->set_wrap_mode(WrapMode::Center);
                image->set_bitmap(*picture);
                cairo_rectangle(canvas->cr(), 3 + c.r.x, 2 + c.r.y, c.r.width, c.r.height);
                cairo_clip(canvas->cr());
                canvas->paint(*image);
            }
            const bool red = with_part.at(3 + int(c.r.x), 2 + int(c.r.y)) == 0xFFFF0000u;
            const Differences d = differences(with_part, without, 40, 30);
            if (poisoned)
                EXPECT_EQ(red, c.in_part) << c.name << ": " << (c.in_part ? "the part was not used" : "the part was used");
            else
                EXPECT_EQ(d.count, 0) << c.name << ": pixels that differ from the whole picture's";
        }
}

}
