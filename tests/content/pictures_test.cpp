// Pixel probes on the embedded pictures: sizes and format, the landscape's
// transparent margins, the grass strip's smooth band edges, and the monkey frames.
#include "content/content.h"

#include <gtest/gtest.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct PngReader {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length)
{
    auto* r = static_cast<PngReader*>(closure);
    if (r->pos + length > r->bytes.size())
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes.data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

class Picture {
public:
    explicit Picture(const std::string& name)
    {
        PngReader reader { content::find(name) };
        m_surface.reset(cairo_image_surface_create_from_png_stream(read_png, &reader));
        if (cairo_surface_status(m_surface.get()) != CAIRO_STATUS_SUCCESS)
            ADD_FAILURE() << name << " does not decode";
        cairo_surface_flush(m_surface.get());
    }
    int width() const { return cairo_image_surface_get_width(m_surface.get()); }
    int height() const { return cairo_image_surface_get_height(m_surface.get()); }
    // Premultiplied 0xAARRGGBB, as cairo holds it.
    uint32_t at(int x, int y) const
    {
        const unsigned char* row = cairo_image_surface_get_data(m_surface.get()) + y * cairo_image_surface_get_stride(m_surface.get());
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
    int alpha(int x, int y) const { return int(at(x, y) >> 24); }
    uint32_t rgb(int x, int y) const { return at(x, y) & 0xFFFFFF; }
    bool row_empty(int y) const
    {
        for (int x = 0; x < width(); ++x)
            if (alpha(x, y))
                return false;
        return true;
    }

private:
    struct Destroy {
        void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    };
    std::unique_ptr<cairo_surface_t, Destroy> m_surface;
};

uint32_t be32(std::span<const uint8_t> b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(Pictures, AreEightBitRgbaPngsOfTheirSizes)
{
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        { "bg.png", 949, 716 }, { "monkeyA.png", 133, 110 }, { "monkeyA75.png", 75, 75 },
        { "monkeyB.png", 133, 98 }, { "groundA.png", 871, 26 }, { "groundB.png", 871, 26 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto png = content::find(c.name);
        ASSERT_GT(png.size(), 33u);
        ASSERT_EQ(0, std::memcmp(png.data() + 12, "IHDR", 4));
        EXPECT_EQ(be32(png, 16), uint32_t(c.width));
        EXPECT_EQ(be32(png, 20), uint32_t(c.height));
        EXPECT_EQ(png[24], 8) << "bit depth";
        EXPECT_EQ(png[25], 6) << "colour type (6 is RGBA)";
        EXPECT_EQ(png[28], 0) << "interlace";
        const Picture p(c.name);
        EXPECT_EQ(p.width(), c.width);
        EXPECT_EQ(p.height(), c.height);
    }
}

TEST(Pictures, AreAlsoEmbeddedAsTheirDecodedPixels)
{
    for (const char* name : { "bg.png", "monkeyA.png", "monkeyA75.png", "monkeyB.png", "groundA.png", "groundB.png" }) {
        SCOPED_TRACE(name);
        const Picture png(name);
        const content::Pixels p = content::pixels(name);
        ASSERT_EQ(p.width, png.width());
        ASSERT_EQ(p.height, png.height());
        EXPECT_GE(p.stride, p.width * 4);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p.data) % 16, 0u) << "rows that vector loads cannot take whole";
        long differing = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                differing += reinterpret_cast<const uint32_t*>(p.data + size_t(y) * p.stride)[x] != png.at(x, y);
        EXPECT_EQ(differing, 0);
    }
    // The landscape's visible rows are its longest opaque run.
    const content::Pixels bg = content::pixels("bg.png");
    EXPECT_EQ(bg.opaque_first, 14);
    EXPECT_EQ(bg.opaque_last, 701);
    // What a 384x567 window shows of it, centred (half pixels to even), is
    // stored once more: the same pixels.
    EXPECT_EQ(bg.shown_x, 282);
    EXPECT_EQ(bg.shown_y, 74);
    ASSERT_EQ(bg.shown_width, 384);
    ASSERT_EQ(bg.shown_height, 567);
    const Picture png("bg.png");
    long differing = 0;
    for (int y = 0; y < bg.shown_height; ++y)
        for (int x = 0; x < bg.shown_width; ++x)
            differing += reinterpret_cast<const uint32_t*>(bg.shown + size_t(y) * bg.shown_width * 4)[x]
                != png.at(bg.shown_x + x, bg.shown_y + y);
    EXPECT_EQ(differing, 0);
    EXPECT_FALSE(content::pixels("monkeyA.png").shown) << "only the landscape is larger than the window";
    EXPECT_THROW(content::pixels("game.json"), std::out_of_range);
}

TEST(LandscapePicture, IsOpaqueBetweenItsTransparentTopAndBottomRows)
{
    const Picture bg("bg.png");
    ASSERT_EQ(bg.height(), 716);
    for (int y = 0; y < bg.height(); ++y) {
        const bool margin = y <= 13 || y >= 701;
        for (int x = 0; x < bg.width(); ++x)
            if (bg.alpha(x, y) != (margin ? 0 : 255))
                FAIL() << "alpha " << bg.alpha(x, y) << " at (" << x << ", " << y << ")";
    }
}

TEST(LandscapePicture, StartsInDeepSkyAndEndsInPaleBlue)
{
    const Picture bg("bg.png");
    auto near = [](uint32_t actual, uint32_t expected) {
        for (int shift : { 16, 8, 0 })
            if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 3)
                return false;
        return true;
    };
    for (int x : { 0, 282, 474, 665, 948 }) {
        EXPECT_TRUE(near(bg.rgb(x, 14), 0x5DA4FF)) << std::hex << bg.rgb(x, 14) << " at column " << std::dec << x;
        EXPECT_TRUE(near(bg.rgb(x, 640), 0xABE5F9)) << std::hex << bg.rgb(x, 640) << " at column " << std::dec << x;
    }
}

constexpr uint32_t kLight = 0x84BB2C;
constexpr uint32_t kDark = 0x4D6D18;
constexpr uint32_t kHalfTone = 0x689222;
constexpr double kPeriod = 58.36;

int channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFF); }

// The colour of a band row y, between the plain light green and this.
uint32_t band_colour(int y) { return y == 3 || y == 22 ? kHalfTone : kDark; }

// How much of pixel (x, y) the bands cover, read back from its green.
double covered(const Picture& strip, int x, int y)
{
    const int light = channel(kLight, 8), band = channel(band_colour(y), 8);
    return double(light - channel(strip.rgb(x, y), 8)) / (light - band);
}

// A straight edge that crosses a row covers, summed over the pixels around
// it, exactly the length that lies past the edge across the row's middle.
// So the band's edges are read back to a fraction of a pixel; and each edge
// must show a partly covered pixel, where a stair-step has none.
void expect_band_edges(const Picture& strip, int y, double first_start)
{
    int edges = 0;
    for (int k = -1;; ++k) {
        const double left = first_start + kPeriod * k;
        if (left > strip.width() - 4)
            break;
        for (const double edge : { left, left + 29 }) {
            const int x0 = int(std::floor(edge)) - 2, x1 = x0 + 4;
            if (x0 < 0 || x1 >= strip.width())
                continue;
            ++edges;
            double sum = 0;
            int partial = 0;
            for (int x = x0; x <= x1; ++x) {
                const double c = covered(strip, x, y);
                sum += c;
                partial += c > 0.02 && c < 0.98;
            }
            const bool rising = edge == left;
            const double expected = rising ? x1 + 1 - edge : edge - x0;
            EXPECT_NEAR(sum, expected, 0.05) << (rising ? "left" : "right") << " edge of band " << k << " at x "
                                             << edge << ", row " << y;
            EXPECT_GE(partial, 1) << "stair-step at the edge of band " << k << " at x " << edge << ", row " << y;
        }
    }
    EXPECT_GE(edges, 28);
}

TEST(GroundStrip, PhaseABandsBeginAtElevenPlusAPeriodOnTheMiddleRow)
{
    const Picture a("groundA.png");
    expect_band_edges(a, 13, 11);
    // the edge crosses the middle of row 13 at x = 11: pixels 10 and 11
    // share one pixel's worth of band between them
    EXPECT_NEAR(covered(a, 10, 13) + covered(a, 11, 13), 1.0, 0.03);
    EXPECT_EQ(a.rgb(9, 13), kLight);
    EXPECT_EQ(a.rgb(12, 13), kDark);
}

TEST(GroundStrip, PhaseBBandsBeginHalfAPeriodEarlierWithACutOffBandAtTheLeft)
{
    const Picture b("groundB.png");
    expect_band_edges(b, 13, 11 - 29);
    for (int x = 0; x <= 9; ++x)
        EXPECT_EQ(b.rgb(x, 13), kDark) << "x " << x;
    EXPECT_EQ(b.rgb(12, 13), kLight);
}

TEST(GroundStrip, BandsLeanRightByOnePointThreePixelsPerRow)
{
    const Picture a("groundA.png");
    for (int y = 3; y <= 22; ++y) {
        SCOPED_TRACE("row " + std::to_string(y));
        expect_band_edges(a, y, 11 - 1.3 * (y - 13));
    }
}

// Every pixel is the light green or a mix of it with its row's band colour:
// the three channels agree on one coverage.
TEST(GroundStrip, OuterRowsArePlainAndBandPixelsMixTheTwoColours)
{
    for (const char* name : { "groundA.png", "groundB.png" }) {
        const Picture p(name);
        for (int y = 0; y < p.height(); ++y) {
            const bool plain = y <= 2 || y >= 23;
            for (int x = 0; x < p.width(); ++x) {
                const uint32_t c = p.rgb(x, y);
                bool allowed = c == kLight;
                if (!plain) {
                    const double t = covered(p, x, y);
                    allowed = t >= 0 && t <= 1;
                    for (int shift : { 16, 0 }) {
                        const double light = channel(kLight, shift), band = channel(band_colour(y), shift);
                        allowed = allowed && std::abs(channel(c, shift) - (light + (band - light) * t)) <= 1.5;
                    }
                }
                if (p.alpha(x, y) != 255 || !allowed)
                    FAIL() << name << std::hex << ": 0x" << p.at(x, y) << std::dec << " at (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(GroundStrip, PhaseBIsPhaseAMovedTwentyNinePixelsLeft)
{
    const Picture a("groundA.png"), b("groundB.png");
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x <= 841; ++x)
            if (b.at(x, y) != a.at(x + 29, y))
                FAIL() << "B(" << x << ", " << y << ") differs from A(" << x + 29 << ", " << y << ")";
}

TEST(Monkey, SquareVersionHasTransparentBandsAboveAndBelow)
{
    const Picture q("monkeyA75.png");
    for (int y = 0; y < 75; ++y) {
        const bool margin = y <= 5 || y >= 68;
        EXPECT_EQ(q.row_empty(y), margin) << "row " << y;
    }
}

TEST(Monkey, RaisedWingIsTheHighestPointAndTheHeadBeginsOnRowTwelve)
{
    const Picture a("monkeyA.png");
    int wing_top = -1;
    for (int x = 0; x < a.width(); ++x)
        if (a.alpha(x, 0) >= 128)
            wing_top = x;
    ASSERT_GE(wing_top, 0) << "nothing reaches the top edge";
    // Frame B starts at row 12 of frame A, so nothing but the wing, which
    // leans up-left, may lie above it: not even the head's outline.
    for (int y = 0; y < 12; ++y)
        for (int x = 50; x < a.width(); ++x)
            EXPECT_EQ(a.alpha(x, y), 0) << "(" << x << ", " << y << ")";
    int head_top = 0;
    while (head_top < a.height() && a.alpha(96, head_top) < 128)
        ++head_top;
    EXPECT_EQ(head_top, 12);
}

// cairo keeps colours premultiplied; this is the red of a pixel as drawn.
int straight_red(const Picture& p, int x, int y) { return int((p.at(x, y) >> 16 & 0xFF) * 255 / p.alpha(x, y)); }

TEST(Monkey, FoldedFrameIsFrameATwelveRowsHigherApartFromTheWing)
{
    const Picture a("monkeyA.png"), b("monkeyB.png");
    int top_row_solid = 0;
    for (int x = 0; x < b.width(); ++x)
        top_row_solid += b.alpha(x, 0) >= 200;
    EXPECT_GT(top_row_solid, 5) << "the head's top should be row 0";
    // the crown keeps its dark outline: the topmost solid pixel of each
    // column over the head is the outline's, not the red fill's
    for (int x = 84; x <= 108; ++x) {
        int y = 0;
        while (y < b.height() && b.alpha(x, y) < 128)
            ++y;
        ASSERT_LT(y, 8) << "column " << x;
        EXPECT_LE(straight_red(b, x, y), 0xC0) << "(" << x << ", " << y << ")";
    }
    // the wing, raised or folded, stays left of column 80; gradients may
    // round a step differently after the move
    for (int y = 0; y < b.height(); ++y)
        for (int x = 80; x < b.width(); ++x)
            for (int shift : { 24, 16, 8, 0 }) {
                const int pb = int((b.at(x, y) >> shift) & 0xFF), pa = int((a.at(x, y + 12) >> shift) & 0xFF);
                if (std::abs(pb - pa) > 2)
                    FAIL() << "B(" << x << ", " << y << ") differs from A(" << x << ", " << y + 12 << ")";
            }
}

TEST(Monkey, FramesAreRedOnATransparentBackgroundWithSoftEdges)
{
    for (const char* name : { "monkeyA.png", "monkeyB.png", "monkeyA75.png" }) {
        SCOPED_TRACE(name);
        const Picture p(name);
        int clear = 0, soft = 0;
        double red = 0, green = 0, blue = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                const int al = p.alpha(x, y);
                clear += al == 0;
                soft += al > 0 && al < 255;
                const uint32_t c = p.rgb(x, y);
                red += c >> 16;
                green += (c >> 8) & 0xFF;
                blue += c & 0xFF;
            }
        const int all = p.width() * p.height();
        EXPECT_GT(clear, all / 3);
        EXPECT_GT(soft, 50);
        EXPECT_GT(red, 2.5 * green);
        EXPECT_GT(red, 2.5 * blue);
    }
}

// The tail reaches the left edge, the hands the right one and (in the two
// frames) the feet the bottom, each ending just inside the picture: a part
// drawn past an edge would end there in a straight cut of solid pixels.
TEST(Monkey, PartsReachTheirEdgesWithoutBeingCutOff)
{
    struct Case {
        const char* name;
        bool bottom; // the feet reach the bottom edge
    };
    for (const Case c : { Case { "monkeyA.png", true }, Case { "monkeyB.png", true }, Case { "monkeyA75.png", false } }) {
        SCOPED_TRACE(c.name);
        const Picture p(c.name);
        const int w = p.width(), h = p.height();
        auto column_max = [&](int x) {
            int m = 0;
            for (int y = 0; y < h; ++y)
                m = std::max(m, p.alpha(x, y));
            return m;
        };
        auto row_max = [&](int y) {
            int m = 0;
            for (int x = 0; x < w; ++x)
                m = std::max(m, p.alpha(x, y));
            return m;
        };
        // Soft at most on the edge itself, solid two pixels in.
        EXPECT_LT(column_max(0), 128) << "left edge";
        EXPECT_GE(std::max(column_max(1), column_max(2)), 128) << "the tail does not reach the left edge";
        EXPECT_LT(column_max(w - 1), 128) << "right edge";
        EXPECT_GE(std::max(column_max(w - 2), column_max(w - 3)), 128) << "the hands do not reach the right edge";
        if (c.bottom) {
            EXPECT_LT(row_max(h - 1), 128) << "bottom edge";
            EXPECT_GE(std::max(row_max(h - 2), row_max(h - 3)), 128) << "the feet do not reach the bottom edge";
        }
    }
}

}
