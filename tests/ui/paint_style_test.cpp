// The shared look: button faces in their states and the grained background,
// painted into small off-screen images and probed.
#include "ui/paint/style.h"

#include <gtest/gtest.h>

#include <optional>

#include <memory>

namespace {

using ui::ButtonState;
using ui::style::FocusGlow;

// Owns one ARGB32 image and the context that draws into it. The unique_ptr members make it movable
// but not copyable, so button() hands its canvas back by value without sharing the surface.
class Canvas {
public:
    Canvas(int w, int h)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy)
        , m_cr(cairo_create(m_surface.get()), cairo_destroy)
    {
    }
    cairo_t* cr() const { return m_cr.get(); }
    // Flushes first so that drawing cairo still holds back reaches memory before the raw read. The
    // stride counts bytes, so the row is found through the char pointer and then read as 32-bit
    // pixels with alpha in the top byte. x and y are not checked against the image.
    uint32_t at(int x, int y) const
    {
        cairo_surface_flush(m_surface.get());
        const unsigned char* row = cairo_image_surface_get_data(m_surface.get()) + y * cairo_image_surface_get_stride(m_surface.get());
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
    int alpha(int x, int y) const { return int(at(x, y) >> 24); }
    // Brightness of a premultiplied pixel as drawn over black.
    int light(int x, int y) const
    {
        const uint32_t c = at(x, y);
        return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF);
    }

private:
    // Must stay declared before m_cr: the context is created from this surface, and members are
    // destroyed in reverse order, so the context goes first.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> m_surface;
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> m_cr;
};

// A padding of 10 leaves room for a glow 8 pixels wide and for a probe beyond it, at kPad - 9 = 1.
constexpr int kW = 60, kH = 30, kPad = 10; // the face is painted at (kPad, kPad)

Canvas button(ButtonState state, int w = kW, int h = kH, std::optional<FocusGlow> glow = std::nullopt)
{
    Canvas c(w + 2 * kPad, h + 2 * kPad);
    cairo_translate(c.cr(), kPad, kPad);
    // Without an explicit glow the state decides, so Focused glows and the others do not; passing
    // one lets a hovered or pressed face glow too.
    ui::style::paint_button_face(c.cr(), w, h, state,
        glow.value_or(state == ButtonState::Focused ? FocusGlow::Drawn : FocusGlow::None));
    return c;
}

TEST(ButtonFace, GradientRunsLightToDarkDownwardsExceptWhenPressed)
{
    struct Case {
        ButtonState state;
        bool lighter_on_top;
    };
    const Case cases[] = {
        { ButtonState::Normal, true },
        { ButtonState::Hovered, true },
        { ButtonState::Focused, true },
        { ButtonState::Pressed, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        const Canvas b = button(c.state);
        // The face fills rows 10 to 39, so rows 14 and 35 are both four rows in from an edge.
        const int top = b.light(kPad + kW / 2, kPad + 4), bottom = b.light(kPad + kW / 2, kPad + kH - 5);
        EXPECT_EQ(b.alpha(kPad + kW / 2, kPad + kH / 2), 255);
        if (c.lighter_on_top)
            EXPECT_GT(top, bottom);
        else
            EXPECT_LT(top, bottom);
    }
}

TEST(ButtonFace, HoverLightensTheFace)
{
    const int x = kPad + kW / 2, y = kPad + kH - 5;
    // light() adds up three channels, so a margin of 20 is about 7 levels in each.
    EXPECT_GT(button(ButtonState::Hovered).light(x, y), button(ButtonState::Normal).light(x, y) + 20);
}

TEST(ButtonFace, CornersAreRoundedAndKeepTheirSizeWhenStretched)
{
    const Canvas small = button(ButtonState::Normal);
    const Canvas large = button(ButtonState::Normal, 300, 120);
    EXPECT_LT(small.alpha(kPad, kPad), 128) << "the very corner is cut away";
    EXPECT_EQ(small.alpha(kPad + 4, kPad), 255) << "the top edge starts after the radius";
    // Steps along the corner's diagonal. On the left the colours must match as well, so the
    // gradient's first rows may not depend on the height, 30 or 120; on the right the coverage is
    // compared, counted back from each face's last column.
    for (int d = 0; d < 7; ++d) {
        EXPECT_EQ(small.at(kPad + d, kPad + d), large.at(kPad + d, kPad + d)) << "top-left corner, " << d;
        EXPECT_EQ(small.alpha(kPad + kW - 1 - d, kPad + d), large.alpha(kPad + 299 - d, kPad + d)) << "top right, " << d;
    }
}

TEST(ButtonFace, OnlyTheFocusGlowsBeyondTheBoxWhateverTheFace)
{
    // the glow of softness 0.2 reaches at most 8 pixels out
    const struct {
        ButtonState state;
        FocusGlow glow;
    } cases[] = {
        { ButtonState::Normal, FocusGlow::None },
        { ButtonState::Hovered, FocusGlow::None },
        { ButtonState::Pressed, FocusGlow::None },
        { ButtonState::Focused, FocusGlow::Drawn },
        { ButtonState::Hovered, FocusGlow::Drawn }, // focused under the pointer
        { ButtonState::Pressed, FocusGlow::Drawn },
    };
    for (const auto& [state, glow] : cases) {
        SCOPED_TRACE(int(state));
        const Canvas b = button(state, kW, kH, glow);
        const bool glows = glow == FocusGlow::Drawn;
        // Probes two pixels outside the face, which ends at column 69: row 8 above it, column 71
        // to its right.
        EXPECT_EQ(b.alpha(kPad + kW / 2, kPad - 2) > 0, glows) << "above";
        EXPECT_EQ(b.alpha(kPad - 2, kPad + kH / 2) > 0, glows) << "left";
        EXPECT_EQ(b.alpha(kPad + kW + 1, kPad + kH / 2) > 0, glows) << "right";
        EXPECT_EQ(b.alpha(kPad + kW / 2, kPad - 9), 0) << "beyond the reach";
        EXPECT_EQ(b.alpha(kPad - 9, kPad + kH / 2), 0) << "beyond the reach";
    }
}

TEST(ButtonFace, CaptionBoxIsInsetFromTheFace)
{
    const ui::RectF box = ui::style::button_caption_box(344, 44);
    EXPECT_EQ(box, (ui::RectF { 5, 2, 334, 40 }));
}

TEST(BackgroundStyle, IsAGrainedTileBrightestDownTheMiddle)
{
    constexpr int w = 800, h = 600;
    Canvas c(w, h);
    ui::style::paint_background(c.cr(), w, h);
    // Averages 600 rows, two repeats of the texture, so the grain evens out and the shading across
    // the width remains.
    auto column = [&](int x) {
        long sum = 0;
        for (int y = 0; y < h; ++y)
            sum += c.light(x, y);
        return double(sum) / h;
    };
    EXPECT_GT(column(w / 2), column(2) + 20);
    EXPECT_GT(column(w / 2), column(w - 3) + 20);
    EXPECT_NEAR(column(2), column(w - 3), 6);

    int varied = 0;
    for (int x = 1; x < 200; ++x)
        varied += c.light(x, 50) != c.light(x - 1, 50);
    EXPECT_GT(varied, 100) << "the texture has a fine grain";
    for (int x = 0; x < w; x += 7)
        ASSERT_EQ(c.at(x, 10), c.at(x, 310)) << "the texture repeats every 300 rows, column " << x;
    // h is smaller than w, so y % w is just y and the probes run down a diagonal, one per row.
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(c.alpha(y % w, y), 255);
}

}
