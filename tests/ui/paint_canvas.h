// Shared fixtures of the painter tests: an off-screen image to paint into,
// a root that owns what a test builds, and small builders.
#pragma once

#include "ui/app/form.h"
#include "ui/paint/paint.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace paint_test {

// Always writes eight digits, so a clear or faint pixel keeps its leading zeros and alpha can be
// read off the first two: 0x00FF00 gives "#0000FF00".
inline std::string hex(uint32_t c)
{
    char s[12];
    std::snprintf(s, sizeof s, "#%08X", c);
    return s;
}

// Returns a result rather than asserting itself, so it belongs inside EXPECT_TRUE, which then
// reports the caller's line. The tolerance is inclusive: 191 +-1 accepts 190, 191 and 192.
inline ::testing::AssertionResult near(const char* what, int actual, int expected, int tolerance)
{
    if (std::abs(actual - expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": expected " << expected << " +-" << tolerance << ", actual " << actual;
}

// The bounding box of some pixels, inclusive.
struct Ink {
    // The start values are inside out, so the first pixel added replaces all four. A right of -1
    // also marks the box as empty; ask any() before using the centre or size, which mean nothing
    // until then.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool any() const { return right >= 0; }
    void add(int x, int y)
    {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    // The extra 1 turns the inclusive last pixel into its far edge: pixels 3..6 span 3 to 7, so
    // the centre is 5.0.
    double centre_x() const { return (left + right + 1) / 2.0; }
    double centre_y() const { return (top + bottom + 1) / 2.0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// Lets a failed assertion print the box with <<.
inline std::ostream& operator<<(std::ostream& o, const Ink& k)
{
    return o << "ink x " << k.left << ".." << k.right << ", y " << k.top << ".." << k.bottom;
}

// An ARGB32 image to paint into, cleared to one colour (transparent unless told).
class Canvas {
public:
    Canvas(int w, int h, ui::Color background = 0)
        : m_w(w)
        , m_h(h)
        , m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h))
        , m_cr(cairo_create(m_surface))
    {
        // The save and restore keep the SOURCE operator and the background colour out of whatever
        // a test paints next.
        cairo_save(m_cr);
        // SOURCE stores the colour with its alpha as given, where the default operator would blend
        // it with what is there.
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(m_cr, ui::color_r(background), ui::color_g(background), ui::color_b(background), ui::color_a(background));
        cairo_paint(m_cr);
        cairo_restore(m_cr);
    }
    ~Canvas()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    // The canvas owns both cairo handles, and a copy would release them a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return m_cr; }
    void paint(const ui::Control& c) const { ui::paint_control(m_cr, c); }

    // Premultiplied #AARRGGBB.
    uint32_t at(int x, int y) const
    {
        // Cairo may hold drawing back, so it has to be flushed before the memory is read directly.
        cairo_surface_flush(m_surface);
        // The stride counts bytes, so the row is found on the byte pointer before the cast to
        // pixels. Nothing checks x and y against the size.
        const unsigned char* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
    // The colour channels are premultiplied as well: white at half opacity reads about 128 in each
    // of the four.
    int alpha(int x, int y) const { return int(at(x, y) >> 24); }
    int red(int x, int y) const { return int((at(x, y) >> 16) & 0xFF); }
    int green(int x, int y) const { return int((at(x, y) >> 8) & 0xFF); }
    int blue(int x, int y) const { return int(at(x, y) & 0xFF); }

    // Where pixels at least `threshold` opaque lie, within columns [x0, x1).
    Ink ink(int threshold = 1, int x0 = 0, int x1 = -1) const
    {
        Ink k;
        for (int y = 0; y < m_h; ++y) {
            // A negative x1 stands for the canvas width. Other column limits are not clamped, so
            // they must lie within the canvas.
            for (int x = x0; x < (x1 < 0 ? m_w : x1); ++x) {
                if (alpha(x, y) >= threshold)
                    k.add(x, y);
            }
        }
        return k;
    }

private:
    int m_w, m_h;
    // Must stay declared before m_cr: members are initialised in declaration order, and the
    // context is created on this surface.
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

// A root that owns and parents what a test builds.
class Scene {
public:
    Scene() { m_root->set_size({ 400, 400 }); }
    template<class T>
    T* add(const ui::RectF& box, ui::Control* parent = nullptr)
    {
        // The root is the constructor argument even when another control is the parent, so callers
        // get a plain pointer and never delete it.
        auto* c = new T(m_root.get());
        c->set_bounds(box);
        c->set_parent(parent ? parent : m_root.get());
        return c;
    }
    // Like add, but for objects without a box, such as effects, which act on the control they are
    // parented to.
    template<class T>
    T* attach(ui::Control* parent)
    {
        auto* o = new T(m_root.get());
        o->set_parent(parent);
        return o;
    }

private:
    // Pointers returned by add and attach must not be used after the scene is gone.
    std::unique_ptr<ui::Layout> m_root = std::make_unique<ui::Layout>();
};

inline ui::Brush solid(ui::Color c)
{
    ui::Brush b;
    b.kind = ui::Brush::Kind::Solid;
    b.color = c;
    return b;
}

// With the stroke off, only the fill decides the pixels a test reads.
inline ui::Stroke no_stroke()
{
    ui::Stroke s;
    s.enabled = false;
    return s;
}

// An opaque picture whose pixel (x, y) has red x * 40 and green y * 40.
inline ui::Bitmap coordinate_picture(int w, int h)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Direct writes to the pixels have to sit between this flush and cairo_surface_mark_dirty, or
    // cairo may work from stale contents.
    cairo_surface_flush(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        // The channels follow the coordinates exactly up to 6, where 6 * 40 = 240 still fits a
        // byte. Alpha is 255 at any size, as a carry from red only meets bits already set.
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 40) << 8;
    }
    cairo_surface_mark_dirty(s);
    // The bitmap takes over the surface, which is why it is not destroyed here.
    return ui::Bitmap::adopt(s);
}

// A picture of the monkey's kind: opaque in the middle, translucent and clear
// towards its edges, different in every pixel.
inline ui::Bitmap sprite_picture(int size, uint32_t tint = 0x3355)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_surface_flush(s);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        for (int x = 0; x < size; ++x) {
            // Distance to the nearest side, 0 on the outermost ring. Alpha climbs from it as 0,
            // 40, 80 and so on to 200, then stays 255 from 6 inwards.
            const int edge = std::min({ x, y, size - 1 - x, size - 1 - y });
            const uint32_t a = edge == 0 ? 0 : edge < 6 ? uint32_t(edge * 40) : 255;
            // Scaling by a / 255 premultiplies, so no channel exceeds alpha. With the default
            // tint, x = 3 at distance 3 has alpha 120, and red is (21 ^ 0x3355) % 256 = 64, stored
            // as 64 * 120 / 255 = 30.
            const uint32_t r = (uint32_t(x * 7) ^ tint) % 256 * a / 255, g = uint32_t(y * 5 + x) % 256 * a / 255, b = (tint >> 8) % 256 * a / 255;
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return ui::Bitmap::adopt(s);
}

// How many pixels of two canvases differ, and by how many levels at most.
struct Differences {
    int count = 0, worst = 0;
};

// Both canvases must be at least w by h, since the reads are unchecked.
inline Differences differences(const Canvas& a, const Canvas& b, int w, int h)
{
    Differences d;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                // A pixel counts once, however many of its channels differ.
                ++d.count;
                // Channels are compared byte by byte, alpha included: 0xFF102030 against
                // 0xFF102131 counts one pixel with a worst of 1.
                for (int shift = 0; shift < 32; shift += 8)
                    d.worst = std::max(d.worst, std::abs(int(a.at(x, y) >> shift & 0xFF) - int(b.at(x, y) >> shift & 0xFF)));
            }
    return d;
}

}
