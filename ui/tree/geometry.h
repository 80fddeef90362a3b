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

inline RectF inflate(const RectF& r, float d) { return { r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d }; }

// Nearest integer, ties to the even neighbour (the default rounding mode).
inline float round_half_even(float v) { return std::nearbyint(v); }

}
