// Opacity, the monochrome effect and the glow, painted off-screen.
#include "paint_canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui::detail {
// A running count that is not reset here, so tests compare readings taken before and after.
int glow_blurs();
// Makes a glow paint its whole halo rather than the part that is not clear. It is global, so a
// test must set it back to false.
extern bool g_glow_whole;
// Makes the blur cover the whole mask rather than the bounds coverage can reach. Global too, and
// to be reset in the same way.
extern bool g_glow_full_blur;
// Blurs an A8 mask in place with box windows of 2 * r + 1 pixels.
void blur_mask(cairo_surface_t* mask, int r);
}

namespace {

using namespace ui;
using namespace paint_test;

// ---- opacity and monochrome -------------------------------------------------------

TEST(OpacityPaint, ThreeQuartersOfWhiteOverBlackIs191)
{
    // 0.75 * 255 is 191.25. Alpha stays 255 because the background beneath is opaque.
    Scene scene;
    auto* square = scene.add<ui::Rectangle>({ 0, 0, 10, 10 });
    square->set_fill(solid(claWhite));
    square->set_stroke(no_stroke());
    square->set_opacity(0.75f);
    Canvas canvas(10, 10, claBlack);
    canvas.paint(*square);
    EXPECT_TRUE(near("red", canvas.red(5, 5), 191, 1));
    EXPECT_TRUE(near("green", canvas.green(5, 5), 191, 1));
    EXPECT_EQ(canvas.alpha(5, 5), 255);
}

TEST(OpacityPaint, MultipliesDownTheSubtree)
{
    Scene scene;
    // The child's box is relative to this one, so the square covers 2..11 on the canvas and (6, 6)
    // lies well inside.
    auto* holder = scene.add<Layout>({ 2, 2, 10, 10 });
    holder->set_opacity(0.5f);
    auto* square = scene.add<ui::Rectangle>({ 0, 0, 10, 10 }, holder);
    square->set_fill(solid(claWhite));
    square->set_stroke(no_stroke());
    square->set_opacity(0.5f);
    Canvas canvas(14, 14, claBlack);
    canvas.paint(*holder);
    // 0.5 * 0.5 * 255 is 63.75. Applying only one of the two opacities would give about 128.
    EXPECT_TRUE(near("red", canvas.red(6, 6), 64, 1));
}

TEST(OpacityPaint, CoversAPictureThatSpillsOverItsBox)
{
    Scene scene;
    // The picture is centred on (41, 41) and 60 wide, so it covers pixels 11..70. The checks take
    // its first and last pixels and the ones just outside; an opacity layer cut to the 2 by 2 box
    // would lose nearly all of it.
    auto* image = scene.add<Image>({ 40, 40, 2, 2 });
    image->set_wrap_mode(WrapMode::Center);
    image->set_bitmap(coordinate_picture(60, 60)); // reaches 29 px beyond each side
    image->set_opacity(0.5f);
    // On a clear canvas the alpha read back is the opacity itself, 0.5 * 255.
    Canvas canvas(100, 100);
    canvas.paint(*image);
    EXPECT_TRUE(near("alpha at the picture's top-left", canvas.alpha(11, 11), 128, 1));
    EXPECT_TRUE(near("alpha at the picture's bottom-right", canvas.alpha(70, 70), 128, 1));
    EXPECT_EQ(canvas.alpha(71, 71), 0);
    EXPECT_EQ(canvas.alpha(10, 10), 0);
}

// grey is the value expected in all three colour channels, premultiplied by the fill's alpha.
struct GreyCase {
    const char* name;
    Color fill;
    int grey;
};

class MonochromePaint : public ::testing::TestWithParam<GreyCase> { };

TEST_P(MonochromePaint, DrawsRec709Grey)
{
    const GreyCase& c = GetParam();
    Scene scene;
    auto* square = scene.add<ui::Rectangle>({ 0, 0, 8, 8 });
    square->set_fill(solid(c.fill));
    square->set_stroke(no_stroke());
    scene.attach<MonochromeEffect>(square);
    // The canvas starts clear, so the pixel holds the square alone and its alpha can be compared
    // with the fill's.
    Canvas canvas(8, 8);
    canvas.paint(*square);
    const uint32_t p = canvas.at(4, 4);
    EXPECT_TRUE(near("red", canvas.red(4, 4), c.grey, 1)) << hex(p);
    EXPECT_TRUE(near("green", canvas.green(4, 4), c.grey, 1)) << hex(p);
    EXPECT_TRUE(near("blue", canvas.blue(4, 4), c.grey, 1)) << hex(p);
    EXPECT_EQ(canvas.alpha(4, 4), int(c.fill >> 24)) << "alpha kept";
}

// The greys are the channel weights times 255: 0.2126 gives 54, 0.7152 gives 182 and 0.0722 gives
// 18. At alpha 0x80 red weighs 0.2126 * 128, about 27. The lambda puts the case name into the test
// name.
INSTANTIATE_TEST_SUITE_P(Primaries, MonochromePaint,
    ::testing::Values(
        GreyCase { "Red", 0xFFFF0000, 54 },
        GreyCase { "Green", 0xFF00FF00, 182 },
        GreyCase { "Blue", 0xFF0000FF, 18 },
        GreyCase { "HalfTransparentRed", 0x80FF0000, 27 }), // premultiplied
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonochromeSubtree, AppliesToTheChildrenToo)
{
    Scene scene;
    auto* holder = scene.add<Layout>({ 0, 0, 8, 8 });
    scene.attach<MonochromeEffect>(holder);
    auto* square = scene.add<ui::Rectangle>({ 0, 0, 8, 8 }, holder);
    square->set_fill(solid(0xFF00FF00));
    square->set_stroke(no_stroke());
    Canvas canvas(8, 8);
    canvas.paint(*holder);
    // Pure green has no red, so 182 here can come only from the effect on the holder reaching its
    // child.
    EXPECT_TRUE(near("red", canvas.red(4, 4), 182, 1)) << hex(canvas.at(4, 4));
}

// ---- glow ----------------------------------------------------------------------

class GlowPaint : public ::testing::Test {
protected:
    // Runs before each test on a new fixture, so changes to the fill or glow do not carry over.
    // The box covers pixels 30..49 both ways.
    void SetUp() override
    {
        square = scene.add<ui::Rectangle>({ 30, 30, 20, 20 });
        square->set_fill(solid(claBlack));
        square->set_stroke(no_stroke());
        glow = scene.attach<GlowEffect>(square);
        glow->set_color(claGold);
        glow->set_softness(0.4f); // reach 13
    }
    // Owns the objects both pointers below refer to, so they stay valid for the whole test.
    Scene scene;
    ui::Rectangle* square = nullptr;
    GlowEffect* glow = nullptr;
};

TEST_F(GlowPaint, HaloIsStrongNextToTheBoxAndEndsWithinReach)
{
    // The distances below are written for a reach of 13, so there is no point in going on with
    // another.
    ASSERT_EQ(glow->reach(), 13);
    Canvas canvas(80, 80);
    canvas.paint(*square);
    EXPECT_EQ(hex(canvas.at(40, 40)), "#FF000000") << "the target is painted over its glow";
    // Column 29 is the first one outside the box, and row 25 in the next check is five above its
    // top edge at 30.
    EXPECT_GT(canvas.alpha(29, 40), 200) << "1 px left of the box " << hex(canvas.at(29, 40));
    EXPECT_GT(canvas.alpha(40, 25), 60) << "5 px above the box " << hex(canvas.at(40, 25));
    EXPECT_GT(canvas.red(29, 40), canvas.blue(29, 40)) << "gold, not grey";
    for (int i = 0; i < 80; ++i) {
        ASSERT_EQ(canvas.alpha(i, 30 - 14), 0) << "row beyond reach, x " << i;
        ASSERT_EQ(canvas.alpha(30 - 14, i), 0) << "column beyond reach, y " << i;
        ASSERT_EQ(canvas.alpha(i, 50 + 13), 0) << "row beyond reach below, x " << i;
        ASSERT_EQ(canvas.alpha(50 + 13, i), 0) << "column beyond reach right, y " << i;
    }
}

TEST_F(GlowPaint, AtTwiceTheDensityTheHaloReachesTwiceAsManyDevicePixels)
{
    Canvas canvas(160, 160);
    // Set before painting, so the glow has to be built for device pixels: its reach of 13 becomes
    // 26.
    cairo_scale(canvas.cr(), 2, 2);
    canvas.paint(*square); // the box is device 60..99
    // Device column 58 belongs to unit 29 and device row 50 to unit 25, the same places the test
    // at single density looks at.
    EXPECT_GT(canvas.alpha(58, 80), 200) << hex(canvas.at(58, 80));
    EXPECT_GT(canvas.alpha(80, 50), 60) << "5 px above the box " << hex(canvas.at(80, 50));
    // The halo may cover device 34..59 above the box and 100..125 to its right, so 33 and 126 are
    // the first lines that must be clear.
    for (int i = 0; i < 160; ++i) {
        ASSERT_EQ(canvas.alpha(i, 60 - 27), 0) << "beyond 13 px above, x " << i;
        ASSERT_EQ(canvas.alpha(100 + 26, i), 0) << "beyond 13 px right, y " << i;
    }
}

TEST_F(GlowPaint, BlursOnceUntilTheTargetsDrawingChanges)
{
    Canvas canvas(80, 80);
    // Earlier tests have raised the counter too, so only the difference from here on counts.
    const int before = detail::glow_blurs();
    canvas.paint(*square);
    canvas.paint(*square);
    canvas.paint(*square);
    EXPECT_EQ(detail::glow_blurs() - before, 1) << "unchanged frames reuse the halo";
    // The new fill has the same outline, yet the halo is still expected to be made again.
    square->set_fill(solid(claWhite));
    canvas.paint(*square);
    EXPECT_EQ(detail::glow_blurs() - before, 2) << "a new fill blurs again";
    // A colour change is counted like a blur, although the target's drawing is the same as before.
    glow->set_color(claBlack);
    canvas.paint(*square);
    EXPECT_EQ(detail::glow_blurs() - before, 3) << "a new colour tints again";
}

TEST(GlowOnContainer, GlowsOnlyTheParentsOwnDrawingNotItsChildren)
{
    Scene scene;
    auto* holder = scene.add<Layout>({ 30, 30, 20, 20 });
    scene.attach<GlowEffect>(holder);
    // The child fills the holder's box exactly, so if its drawing fed the glow, the pixel just
    // left of the box at (29, 40) would be lit.
    auto* child = scene.add<ui::Rectangle>({ 0, 0, 20, 20 }, holder);
    child->set_fill(solid(claBlack));
    child->set_stroke(no_stroke());
    Canvas canvas(80, 80);
    canvas.paint(*holder);
    EXPECT_EQ(canvas.alpha(40, 40), 255);
    EXPECT_EQ(canvas.alpha(29, 40), 0) << hex(canvas.at(29, 40));
}


// Only the part of a halo that is not clear is painted: the picture is the
// whole halo's, pixel for pixel, at any density and in any damage clip.
TEST(GlowCrop, APaintedHaloIsTheWholeHalosPicture)
{
    // 1.5 puts box edges between device pixels, where a crop rounded the wrong way would show.
    for (double scale : { 1.0, 1.5, 2.0 })
        for (bool clipped : { false, true }) {
            Scene scene;
            auto* label = scene.add<Label>({ 21, 17, 150, 60 });
            label->set_text("i.");
            label->set_text_align(TextAlign::Center);
            auto* glow = scene.attach<GlowEffect>(label);
            glow->set_color(claGold);
            glow->set_softness(0.4f);
            const int w = int(220 * scale), h = int(120 * scale);
            // The background is opaque and the same on both, so any difference comes from the
            // painting.
            Canvas cropped(w, h, 0xFF5AA6FA), whole(w, h, 0xFF5AA6FA);
            // Both canvases need the same scale and clip. The clip is set after scaling, so its
            // rectangle is in the label's units and covers the same part at each density.
            for (const Canvas* c : { &cropped, &whole }) {
                cairo_scale(c->cr(), scale, scale);
                if (clipped) {
                    cairo_rectangle(c->cr(), 80, 30, 30, 25);
                    cairo_clip(c->cr());
                }
            }
            cropped.paint(*label);
            // Only the second paint runs with the switch on. The same label is painted both times,
            // so the cropping is all that differs.
            detail::g_glow_whole = true;
            whole.paint(*label);
            detail::g_glow_whole = false;
            int differ = 0, glowing = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    differ += cropped.at(x, y) != whole.at(x, y);
                    // Counts pixels that left the background colour, the text's own included, so
                    // two untouched canvases cannot pass as equal.
                    glowing += cropped.at(x, y) != 0xFF5AA6FAu;
                }
            EXPECT_EQ(differ, 0) << "scale " << scale << (clipped ? ", clipped" : "");
            EXPECT_GT(glowing, 0) << "scale " << scale << (clipped ? ", clipped" : "") << ": nothing was painted";
        }
}

// The blur runs only where coverage can spread to: the halo is the one a blur
// of the whole mask gives, pixel for pixel, with the drawing far from the
// mask's edges, cut by them, at any density and softness.
TEST(GlowBlurBounds, BlurringWhereCoverageReachesEqualsBlurringTheWholeMask)
{
    struct Case {
        const char* text;
        RectF box;
        TextAlign align;
        float softness;
    };
    // The cases vary where the text lies in the mask: centred with room around it, against the
    // left or right edge, and in a box only 14 high. The softness of 0.9 tries a wider blur than
    // 0.4.
    const Case cases[] = {
        { "i.", { 21, 17, 150, 60 }, TextAlign::Center, 0.4f },
        { "i.", { 21, 17, 150, 60 }, TextAlign::Leading, 0.4f },
        { "Skitterlark", { 5, 9, 60, 14 }, TextAlign::Leading, 0.4f },
        { "W", { 30, 20, 90, 50 }, TextAlign::Trailing, 0.9f },
        { "", { 30, 20, 90, 50 }, TextAlign::Center, 0.4f },
    };
    for (const Case& c : cases)
        for (double scale : { 1.0, 1.5, 2.0 }) {
            const int w = int(220 * scale), h = int(120 * scale);
            Canvas bounded(w, h, 0xFF5AA6FA), full(w, h, 0xFF5AA6FA);
            for (Canvas* canvas : { &bounded, &full }) {
                // Each canvas gets its own scene. An unchanged glow reuses its halo, so a shared
                // label would show the first canvas's blur on the second and the switch would have
                // no effect.
                Scene scene;
                auto* label = scene.add<Label>(c.box);
                label->set_text(c.text);
                label->set_text_align(c.align);
                auto* glow = scene.attach<GlowEffect>(label);
                glow->set_color(claGold);
                glow->set_softness(c.softness);
                cairo_scale(canvas->cr(), scale, scale);
                // On for the full canvas only, and off again right after the paint.
                detail::g_glow_full_blur = canvas == &full;
                canvas->paint(*label);
                detail::g_glow_full_blur = false;
            }
            int differ = 0, glowing = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    differ += bounded.at(x, y) != full.at(x, y);
                    glowing += full.at(x, y) != 0xFF5AA6FAu;
                }
            const std::string what = std::string("\"") + c.text + "\" at scale " + std::to_string(scale);
            EXPECT_EQ(differ, 0) << what;
            // Without text there is nothing to paint, so only equality is asked for.
            if (*c.text) {
                EXPECT_GT(glowing, 0) << what << ": nothing was painted";
            }
        }
}

// The blur is three box blurs each way with the outside empty, each average
// the window's sum times the fixed-point reciprocal: the same as summing every
// window afresh, for windows wider than the mask too, bounded or not.
TEST(GlowBlur, EqualsSummingEveryWindowAfresh)
{
    // A fixed seed repeats the same speckle on every run, so a failure can be reproduced.
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // At radius 20 the window is 41 wide, more than the mask's 37 by 23. Above radius 9 the blob
    // grows from 8 by 8 to 29 by 17, as wide windows dilute the coverage.
    for (int r : { 1, 2, 3, 5, 9, 20 })
        for (bool full : { false, true }) {
            const int w = 37, h = 23;
            cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
            // Rows may be padded, so the mask is indexed by stride, while ref is packed at w
            // values a row.
            const int stride = cairo_image_surface_get_stride(mask);
            std::vector<uint32_t> ref(size_t(w * h), 0);
            cairo_surface_flush(mask);
            unsigned char* data = cairo_image_surface_get_data(mask);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // A blob off centre with some speckle: empty margins on every side.
                    const bool inside = r > 9 ? x >= 4 && x < 33 && y >= 3 && y < 20 : x >= 12 && x < 20 && y >= 6 && y < 14;
                    // The shift leaves the top seven bits, 0..127, so covered pixels range over
                    // 128..255 and none of them is empty.
                    const uint8_t v = inside ? uint8_t(128 + (next() >> 25)) : 0;
                    data[y * stride + x] = v;
                    ref[size_t(y * w + x)] = v;
                }
            cairo_surface_mark_dirty(mask);
            // The added 1 makes up for the division rounding down. At radius 1 it is 5592406, and
            // a full window of 3 * 255 = 765 gives exactly 255 after the shift; with 5592405 it
            // would give 254. The product still fits 32 bits at all the radii used.
            const uint32_t mul = (1u << 24) / uint32_t(2 * r + 1) + 1;
            // Each pass goes across into tmp and then down back into ref. The separate buffer
            // keeps a window from reading values already averaged in the same direction.
            for (int pass = 0; pass < 3; ++pass) {
                std::vector<uint32_t> tmp(ref.size());
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        uint32_t sum = 0;
                        // The window is cut at the mask's edges but still divided by its full
                        // width, which counts everything outside as empty.
                        for (int i = std::max(0, x - r); i <= std::min(w - 1, x + r); ++i)
                            sum += ref[size_t(y * w + i)];
                        tmp[size_t(y * w + x)] = (sum * mul) >> 24;
                    }
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        uint32_t sum = 0;
                        for (int i = std::max(0, y - r); i <= std::min(h - 1, y + r); ++i)
                            sum += tmp[size_t(i * w + x)];
                        ref[size_t(y * w + x)] = (sum * mul) >> 24;
                    }
            }
            // Set for this one call. With either value the result must match the reference.
            detail::g_glow_full_blur = full;
            detail::blur_mask(mask, r);
            detail::g_glow_full_blur = false;
            // Flushed and fetched again, as the blur has changed the surface since the pointer was
            // taken.
            cairo_surface_flush(mask);
            data = cairo_image_surface_get_data(mask);
            int differ = 0, lit = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    differ += data[y * stride + x] != ref[size_t(y * w + x)];
                    // Shows that something is left after three passes; two all-zero masks would be
                    // equal without proving anything.
                    lit += ref[size_t(y * w + x)] != 0;
                }
            cairo_surface_destroy(mask);
            EXPECT_EQ(differ, 0) << "radius " << r << (full ? ", whole mask" : ", bounded");
            EXPECT_GT(lit, 0) << "radius " << r;
        }
}

}
