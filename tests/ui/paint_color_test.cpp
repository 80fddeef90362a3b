// Colour names and picture decoding.
#include "ui/paint/bitmap.h"
#include "ui/paint/color.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace ui;

// Hex text carries alpha first. Six digits mean an opaque colour, so "#5AA6FF" and "#FF5AA6FF"
// give the same value, and the digits may be in either case.
TEST(ParseColor, ReadsHexAndNames)
{
    // The optional keeps a refusal apart from a valid transparent colour: "claNull" must give 0,
    // not nothing.
    struct Case { const char* text; std::optional<Color> expected; };
    // The refused texts cover digit counts other than six and eight, a digit that is not hex, a
    // missing #, an unknown name and a trailing space.
    const std::vector<Case> cases {
        { "#FF5AA6FF", 0xFF5AA6FF },
        { "#80ff4500", 0x80FF4500 },
        { "#5AA6FF", 0xFF5AA6FF },
        { "#00000000", 0x00000000 },
        { "claWhite", claWhite },
        { "claBlack", claBlack },
        { "claOrangered", 0xFFFF4500 },
        { "claFirebrick", 0xFFB22222 },
        { "claGold", 0xFFFFD700 },
        { "claBurlywood", 0xFFDEB887 },
        { "claNull", 0x00000000 },
        { "", std::nullopt },
        { "#", std::nullopt },
        { "#12345", std::nullopt },
        { "#1234567", std::nullopt },
        { "#FF5AA6FF00", std::nullopt },
        { "#GG5AA6FF", std::nullopt },
        { "FF5AA6FF", std::nullopt },
        { "claPurple", std::nullopt },
        { "clawhite ", std::nullopt },
    };
    for (const Case& c : cases) {
        std::optional<Color> r = parse_color(c.text);
        // Optionals are compared whole, so a colour where nothing was expected fails just like a
        // wrong colour.
        EXPECT_EQ(r, c.expected) << '"' << c.text << "\": got " << (r ? std::to_string(*r) : "nothing");
    }
}

// Encodes in memory, so the decoding tests need no picture files.
std::vector<uint8_t> png_of(cairo_surface_t* s)
{
    std::vector<uint8_t> bytes;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            // The closure is the address of bytes handed over below. Cairo may deliver the file in
            // several pieces, so each is appended.
            auto* out = static_cast<std::vector<uint8_t>*>(closure);
            out->insert(out->end(), data, data + length);
            // Any other status would make cairo stop writing.
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    return bytes;
}

// Returns the stored word, premultiplied and with alpha in the top byte. The flush must come
// before the direct read.
uint32_t pixel(const Bitmap& b, int x, int y)
{
    cairo_surface_flush(b.surface());
    const unsigned char* row = cairo_image_surface_get_data(b.surface()) + y * cairo_image_surface_get_stride(b.surface());
    return reinterpret_cast<const uint32_t*>(row)[x];
}

TEST(BitmapDecode, KeepsSizeAndPremultipliedPixels)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
    // Only pixel (2, 1) is painted. A new image surface starts transparent, so the others stay 0.
    cairo_rectangle(cr, 2, 1, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> png = png_of(s);
    // The encoded bytes are a copy, so the surface can go before decoding starts.
    cairo_surface_destroy(s);

    Bitmap b = Bitmap::from_png(png, "half.png");
    EXPECT_EQ(b.width(), 3);
    EXPECT_EQ(b.height(), 2);
    EXPECT_EQ(cairo_image_surface_get_format(b.surface()), CAIRO_FORMAT_ARGB32);
    EXPECT_EQ(pixel(b, 0, 0), 0x00000000u);
    // Half of 255 is 127.5, so either rounding has to pass. Red matches alpha because it is stored
    // premultiplied; unmultiplied it would read 255.
    EXPECT_NEAR(double(pixel(b, 2, 1) >> 24), 128, 1);
    EXPECT_NEAR(double((pixel(b, 2, 1) >> 16) & 0xFF), 128, 1) << "premultiplied red";
}

TEST(BitmapDecode, OpaquePictureBecomesArgbWithFullAlpha)
{
    // RGB24 has no alpha, so cairo encodes a picture without an alpha channel, and the decoder has
    // to supply the full alpha itself.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> png = png_of(s);
    cairo_surface_destroy(s);

    Bitmap b = Bitmap::from_png(png, "opaque.png");
    EXPECT_EQ(cairo_image_surface_get_format(b.surface()), CAIRO_FORMAT_ARGB32);
    EXPECT_EQ(pixel(b, 1, 1), 0xFF0000FFu);
}

TEST(BitmapDecode, BadDataThrowsNamingThePicture)
{
    // The inputs fail at different depths: no data at all, a wrong signature, and a right
    // signature with nothing usable after it.
    const std::vector<std::vector<uint8_t>> bad {
        {},
        { 'n', 'o', 't', ' ', 'p', 'n', 'g' },
        { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0 }, // a header cut short
    };
    for (const auto& bytes : bad) {
        try {
            Bitmap::from_png(bytes, "monkeyA.png");
            // Reached only when nothing was thrown. An exception of another type passes the
            // handler and fails the test through the framework.
            ADD_FAILURE() << "decoded " << bytes.size() << " bad bytes";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("monkeyA.png"), std::string::npos) << e.what();
        }
    }
}

// same_pixels checks that the storage is shared, which comparing colours could not show.
TEST(BitmapCopy, AssignSharesPixelsAndSize)
{
    Bitmap a = Bitmap::adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 133, 110));
    Bitmap b;
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.width(), 0);
    b.assign(a);
    EXPECT_TRUE(b.same_pixels(a));
    EXPECT_EQ(b.width(), 133);
    EXPECT_EQ(b.height(), 110);
}

}
