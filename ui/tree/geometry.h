// Geometry shared by the toolkit and the game: float points, sizes and boxes in
// logical pixels (origin top-left, y downwards), and the integer rectangle the
// game's collision test works on.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ui {

struct PointF {
    float x = 0;
    float y = 0;
    bool operator==(const PointF&) const = default;
};

struct SizeF {
    float width = 0;
    float height = 0;
    bool operator==(const SizeF&) const = default;
};

struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    float right() const { return x + width; }
    float bottom() const { return y + height; }
    bool contains(PointF p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    bool operator==(const RectF&) const = default;
};

struct Margins {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    bool operator==(const Margins&) const = default;
};

// Left, Top, Right, Bottom of a box, each truncated toward zero after the sums
// are formed. Rotation plays no part.
struct IntRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const IntRect&) const = default;
};

inline IntRect int_rect(float x, float y, float width, float height)
{
    return IntRect { static_cast<int32_t>(std::trunc(x)), static_cast<int32_t>(std::trunc(y)),
        static_cast<int32_t>(std::trunc(x + width)), static_cast<int32_t>(std::trunc(y + height)) };
}

inline RectF unite(const RectF& a, const RectF& b)
{
    if (b.width <= 0 || b.height <= 0)
        return a;
    if (a.width <= 0 || a.height <= 0)
        return b;
    const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return { left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top };
}

inline RectF intersect(const RectF& a, const RectF& b)
{
    const float left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const float right = std::min(a.right(), b.right()), bottom = std::min(a.bottom(), b.bottom());
    if (right <= left || bottom <= top)
        return {};
    return { left, top, right - left, bottom - top };
}

// Whether every edge lies on a whole unit (a device pixel, for a device box).
inline bool on_whole_units(const RectF& r)
{
    return r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.right() == std::floor(r.right())
        && r.bottom() == std::floor(r.bottom());
}

inline RectF inflate(const RectF& r, float d) { return { r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d }; }

// Nearest integer, ties to the even neighbour (the default rounding mode).
inline float round_half_even(float v) { return std::nearbyint(v); }

// ---- device pixels -----------------------------------------------------------
//
// A window shows its logical area at `ratio` device pixels per logical pixel.
// These two functions are the only place where logical lengths and
// rectangles become device pixels: frame sizes, damage, blits and uploads
// all go through them, so that a frame built from partial repaints lands on
// exactly the pixels that a full repaint paints.

// A logical length in whole device pixels, covering it: 567 px at 150 % is
// 851 rows. A product a rounding error above a whole number stays on it.
inline int device_length(float logical, float ratio)
{
    return std::max(0, static_cast<int>(std::ceil(double(logical) * ratio - 1e-4)));
}

// How many of those device pixels the length covers wholly: 850 of the
// 851 rows of 567 px at 150 %.
inline int whole_device_pixels(float logical, float ratio)
{
    return std::max(0, static_cast<int>(std::floor(double(logical) * ratio + 1e-4)));
}

// Where a device pixel's top-left lies in logical px: input goes back by
// the same scale as device_pixels goes forward.
inline PointF logical_point(int device_x, int device_y, float ratio)
{
    return { float(device_x) / ratio, float(device_y) / ratio };
}

// A rectangle of whole device pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

// `r` (logical px) at `ratio`, grown outwards to whole device pixels and
// clipped to a picture of `w` x `h` device pixels; empty when nothing of it
// lies inside. With a ratio of 1 it clips a rectangle already in device
// pixels (one that is not whole grows to cover what it touches).
inline PixelRect device_pixels(const RectF& r, float ratio, int w, int h)
{
    auto lo = [ratio](float v, int limit) { return std::clamp(std::floor(double(v) * ratio), 0.0, double(limit)); };
    auto hi = [ratio](float v, int limit) { return std::clamp(std::ceil(double(v) * ratio), 0.0, double(limit)); };
    const double x0 = lo(r.x, w), y0 = lo(r.y, h), x1 = hi(r.right(), w), y1 = hi(r.bottom(), h);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return { int(x0), int(y0), int(x1 - x0), int(y1 - y0) };
}

}
