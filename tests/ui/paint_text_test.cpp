// Text painting: labels and button captions in off-screen images, checked by
// where their ink lands.
#include "paint_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ui::detail {
int text_layout_builds();
int text_pictures_blended();
}

namespace {

using namespace ui;
using namespace paint_test;

class TextPaint : public ::testing::Test {
protected:
    Label* label(const std::string& text, const RectF& box, float size = 11, bool bold = false)
    {
        auto* l = new Label(m_root.get());
        l->set_parent(m_root.get());
        l->set_bounds(box);
        l->set_text(text);
        TextSettings s;
        s.size = size;
        s.bold = bold;
        l->set_text_settings(s);
        l->set_styled_settings(ssFamily | ssFontColor);
        return l;
    }
    std::unique_ptr<Layout> m_root = std::make_unique<Layout>();
};

TEST(TextSettingsResolve, EachStyledSettingTakesTheStylesValue)
{
    const TextSettings own { "Serif", 24, true, claWhite };
    struct Case { StyledSettings styled; TextSettings expected; };
    const std::vector<Case> cases {
        { 0, own },
        { ssFamily, { "DejaVu Sans", 24, true, claWhite } },
        { ssSize, { "Serif", 11, true, claWhite } },
        { ssStyle, { "Serif", 24, false, claWhite } },
        { ssFontColor, { "Serif", 24, true, claBlack } },
        { kAllStyled, style_text_defaults() },
    };
    for (const Case& c : cases) {
        TextSettings r = resolve_text(own, c.styled);
        EXPECT_EQ(r, c.expected) << "styled " << int(c.styled) << ": got " << r.family << " " << r.size << (r.bold ? " bold" : "");
    }
    EXPECT_EQ(style_text_defaults(), (TextSettings { "DejaVu Sans", 11, false, claBlack }));
}

TEST_F(TextPaint, FontSizeIsTheEmHeight)
{
    // DejaVu Sans capitals stand 0.73 em tall.
    Canvas canvas(200, 80);
    canvas.paint(*label("H", { 0, 0, 200, 80 }, 48, true));
    Ink k = canvas.ink(128);
    EXPECT_NEAR(k.height(), 0.73 * 48, 2) << k;
}

struct AlignCase {
    const char* name;
    TextAlign align;
    double centre_x; // of the ink, in a 200-px-wide box at x 10
};

class TextAlignment : public TextPaint, public ::testing::WithParamInterface<AlignCase> { };

TEST_P(TextAlignment, CentresVerticallyAndPlacesAcross)
{
    const AlignCase& c = GetParam();
    Label* l = label("HH", { 10, 10, 200, 60 }, 20);
    l->set_text_align(c.align);
    Canvas canvas(220, 80);
    canvas.paint(*l);
    Ink k = canvas.ink(128);
    ASSERT_TRUE(k.any());
    const double half = k.width() / 2.0;
    const double expected_x = c.align == TextAlign::Center ? c.centre_x : c.align == TextAlign::Leading ? c.centre_x + half : c.centre_x - half;
    EXPECT_NEAR(k.centre_x(), expected_x, 3) << k;
    // Capitals sit a little above the middle of the line box (the descent is below them).
    EXPECT_NEAR(k.centre_y(), 40 - 2, 3) << k;
}

INSTANTIATE_TEST_SUITE_P(Modes, TextAlignment,
    ::testing::Values(AlignCase { "Center", TextAlign::Center, 110 }, AlignCase { "Leading", TextAlign::Leading, 10 },
        AlignCase { "Trailing", TextAlign::Trailing, 210 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextPaint, AWordLongerThanTheLineIsCutWithAnEllipsis)
{
    Canvas canvas(200, 30);
    canvas.paint(*label("Supercalifragilistic", { 0, 0, 60, 30 }));
    Ink k = canvas.ink();
    ASSERT_TRUE(k.any());
    EXPECT_LE(k.right, 60) << "nothing beyond the width: " << k;
    EXPECT_GE(k.right, 45) << "the line is used up to near its end: " << k;
    // The last few columns hold the ellipsis: dots on the baseline, not letters.
    Ink dots = canvas.ink(1, k.right - 5, k.right + 1);
    EXPECT_LE(dots.height(), 3) << "the line ends in dots: " << dots << " (whole line " << k << ")";
}

TEST_F(TextPaint, WrapsAtWordsAndCutsOnlyTheLineThatDoesNotFit)
{
    Canvas canvas(200, 80);
    canvas.paint(*label("a Supercalifragilistic b", { 0, 0, 60, 80 }));
    Ink k = canvas.ink();
    EXPECT_LE(k.right, 60) << k;
    EXPECT_GT(k.height(), 2 * 11) << "three lines: " << k;
    // The first line ("a") stays short and centred lines are not in play: its
    // ink starts at the left and ends well before the width.
    Ink first;
    for (int x = 0; x < 200; ++x) {
        for (int y = k.top; y < k.top + 8; ++y) {
            if (canvas.alpha(x, y) > 0)
                first.add(x, y);
        }
    }
    EXPECT_LT(first.right, 20) << "the first line holds only \"a\"";
}

TEST_F(TextPaint, TextThatFitsIsNotCut)
{
    Canvas wide(300, 30), narrow(300, 30);
    wide.paint(*label("Score card", { 0, 0, 300, 30 }));
    narrow.paint(*label("Score card", { 0, 0, 80, 30 }));
    EXPECT_EQ(wide.ink().right, narrow.ink().right) << "80 px holds \"Score card\" whole";
}

TEST_F(TextPaint, OwnColourUnlessTheStyleGivesIt)
{
    Label* own = label("HH", { 0, 0, 60, 30 }, 20, true);
    own->set_text_settings({ "DejaVu Sans", 20, true, claWhite });
    own->set_styled_settings(ssFamily);
    Canvas a(60, 30);
    a.paint(*own);
    Ink k = a.ink(255);
    ASSERT_TRUE(k.any());
    EXPECT_EQ(a.at(k.left, k.top) & 0xFFFFFF, 0xFFFFFFu);
    own->set_styled_settings(ssFamily | ssFontColor);
    Canvas b(60, 30);
    b.paint(*own);
    EXPECT_EQ(b.at(k.left, k.top) & 0xFFFFFF, 0u);
}

TEST_F(TextPaint, LayoutIsBuiltOnceUntilTextOrWidthChanges)
{
    Label* l = label("GET READY!", { 0, 0, 384, 78 }, 48, true);
    Canvas canvas(384, 120);
    const int start = detail::text_layout_builds();
    canvas.paint(*l);
    canvas.paint(*l);
    EXPECT_EQ(detail::text_layout_builds() - start, 1) << "the second frame reuses the layout";
    l->set_height(100);
    canvas.paint(*l);
    EXPECT_EQ(detail::text_layout_builds() - start, 1) << "a new height only moves the text";
    l->set_text("GAME OVER");
    canvas.paint(*l);
    EXPECT_EQ(detail::text_layout_builds() - start, 2) << "new text";
    l->set_width(300);
    canvas.paint(*l);
    EXPECT_EQ(detail::text_layout_builds() - start, 3) << "new width";
}

struct RepeatCase {
    double scale;
    RectF box; // its height centres the text off or on whole pixels
    Color color;
};

// A canvas at a density over an opaque gradient, where blending shows.
std::unique_ptr<Canvas> backdrop(double scale, int w, int h)
{
    auto canvas = std::make_unique<Canvas>(w, h);
    cairo_t* cr = canvas->cr();
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.1, 0.5, 0.9);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.9, 0.8, 0.2);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_scale(cr, scale, scale);
    return canvas;
}


// The floating title is drawn every frame, moved by whole device pixels: from
// its ninth frame it is blended from a picture of it, and each frame is
// pixel for pixel what drawing it there afresh gives, at any density and
// colour, and through a clip that cuts the letters.
TEST_F(TextPaint, ATextDrawnAgainIsWhatDrawingItAfreshGives)
{
    const RepeatCase cases[] {
        { 1, { 20, 30, 300, 78 }, claFirebrick },
        { 1, { 7, 11, 300, 77 }, 0x80206040 }, // translucent, half a pixel off
        { 1.5, { 13, 9, 300, 79 }, claFirebrick },
        { 2, { 5, 17, 300, 41 }, claWhite },
        { 1.25, { 3, 4, 300, 55 }, claBlack },
    };
    for (const RepeatCase& c : cases) {
        const int w = int(std::ceil(340 * c.scale)), h = int(std::ceil(140 * c.scale));
        auto make = [&] {
            Label* l = label("Skitterlark", c.box, 48, true);
            l->set_text_settings({ "DejaVu Sans", 48, true, c.color });
            l->set_styled_settings(ssFamily);
            return l;
        };
        // The clip stops in the middle of the letters, on whole device pixels.
        auto clip_left = [&](Canvas& canvas) {
            cairo_t* cr = canvas.cr();
            cairo_matrix_t m;
            cairo_get_matrix(cr, &m);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, 0, 0, std::floor(150 * c.scale), h);
            cairo_clip(cr);
            cairo_set_matrix(cr, &m);
        };
        Label* title = make();
        // A text drawn but a few times is drawn as it comes.
        const int before = detail::text_pictures_blended();
        for (int frame = 0; frame < 8; ++frame)
            backdrop(c.scale, w, h)->paint(*title);
        EXPECT_EQ(detail::text_pictures_blended(), before) << "scale " << c.scale << ": eight frames drawn";
        title->set_bounds({ c.box.x + 7, c.box.y + 3, c.box.width, c.box.height });
        const int blended = detail::text_pictures_blended();
        auto again = backdrop(c.scale, w, h);
        again->paint(*title);
        auto clipped = backdrop(c.scale, w, h);
        clip_left(*clipped);
        clipped->paint(*title);
        EXPECT_EQ(detail::text_pictures_blended() - blended, 2) << "scale " << c.scale << ": both from the picture";

        Label* fresh = make();
        fresh->set_bounds(title->bounds());
        auto drawn = backdrop(c.scale, w, h);
        drawn->paint(*fresh);
        Label* fresh_clipped = make();
        fresh_clipped->set_bounds(title->bounds());
        auto drawn_clipped = backdrop(c.scale, w, h);
        clip_left(*drawn_clipped);
        drawn_clipped->paint(*fresh_clipped);
        EXPECT_EQ(detail::text_pictures_blended() - blended, 2) << "a first draw draws";
        EXPECT_EQ(differences(*again, *drawn, w, h).count, 0) << "scale " << c.scale << ", colour " << hex(c.color);
        EXPECT_EQ(differences(*clipped, *drawn_clipped, w, h).count, 0) << "clipped, scale " << c.scale;
        // Not vacuous: the text moved, and the clip cut it.
        EXPECT_GT(differences(*drawn, *drawn_clipped, w, h).count, 500) << "scale " << c.scale;
    }
}

TEST_F(TextPaint, GlowAroundBoldTitleIsClearlyVisible)
{
    Label* l = label("GET READY!", { 13, 13, 384, 78 }, 48, true);
    l->set_text_settings({ "DejaVu Sans", 48, true, claFirebrick });
    Canvas plain(410, 104);
    plain.paint(*l);
    auto* glow = new GlowEffect(l);
    glow->set_parent(l);
    glow->set_color(claGold);
    glow->set_softness(0.4f);
    Canvas glowing(410, 104);
    glowing.paint(*l);
    int halo = 0;
    for (int y = 0; y < 104; ++y) {
        for (int x = 0; x < 410; ++x)
            halo += plain.alpha(x, y) == 0 && glowing.alpha(x, y) >= 128;
    }
    // The letters cover roughly 5000 pixels; a readable glow doubles that.
    EXPECT_GT(halo, 3000) << "strong halo pixels";
}

TEST_F(TextPaint, ButtonCaptionIsCentredInTheFaceInBlack)
{
    auto* b = new Button(m_root.get());
    b->set_parent(m_root.get());
    b->set_bounds({ 20, 20, 105, 44 });
    b->set_text("Okay");
    b->set_text_settings({ "DejaVu Sans", 18, true, claWhite });
    b->set_styled_settings(ssFamily | ssFontColor);
    Canvas canvas(145, 84);
    canvas.paint(*b);
    // The darkest pixels are the caption's.
    Ink k;
    for (int y = 20; y < 64; ++y) {
        for (int x = 20; x < 125; ++x) {
            const uint32_t p = canvas.at(x, y);
            if ((p >> 24) == 255 && ((p >> 16) & 0xFF) < 40 && ((p >> 8) & 0xFF) < 40 && (p & 0xFF) < 40)
                k.add(x, y);
        }
    }
    ASSERT_TRUE(k.any()) << "a black caption";
    EXPECT_NEAR(k.centre_x(), 20 + 52.5, 3) << k;
    EXPECT_NEAR(k.centre_y(), 20 + 22, 4) << k;
    EXPECT_GT(k.right - k.left, 30) << "18 px bold \"Okay\" is wide: " << k;
}

}
