// The grass strip: light green with dark slanted bands. Each band is an exact
// parallelogram and each pixel takes the share of its area that the bands
// cover, so the slanted edges are smooth and still land where the numbers say.
#include "art.h"
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace art {

namespace {

constexpr int kWidth = 871;
constexpr int kHeight = 26;
constexpr int kBandTop = 3;     // first and last rows that carry bands
constexpr int kBandBottom = 22;
constexpr int kReferenceRow = 13;
constexpr double kBandStart = 11.0; // first band's left edge across the reference row's middle, phase A
constexpr double kBandWidth = 29.0;
constexpr double kBandPeriod = 58.36;
constexpr double kSlant = 1.3;      // pixels the edges move left per row down
constexpr int kPhaseBShift = 29;

constexpr Rgb kLight = hex(0x84BB2C);
constexpr Rgb kDark = hex(0x4D6D18);
constexpr Rgb kHalfTone = hex(0x689222);

// The share of the unit pixel column [0, 1] that lies right of a vertical
// edge at offset d, integrated over d: d - d^2/2 inside, flat outside.
double right_share_integral(double d)
{
    if (d <= 0)
        return d;
    if (d >= 1)
        return 0.5;
    return d - d * d / 2;
}

// The share of the pixel (column x, one row high) right of an edge that runs
// from x = top at the row's top to x = top - kSlant at its bottom.
double right_of_edge(double x, double top)
{
    const double bottom = top - kSlant;
    return (right_share_integral(top - x) - right_share_integral(bottom - x)) / kSlant;
}

// The share of pixel (x, y) that the bands cover.
double coverage(double x, int y)
{
    // Left edge of band 0 at the top of row y; the reference value holds
    // across the middle of the reference row.
    const double top = kBandStart - kSlant * (y - kReferenceRow - 0.5);
    // Only the bands next to the pixel reach it; farther ones add 1 - 1 or 0 - 0.
    const int nearest = int(std::floor((x - top) / kBandPeriod));
    double share = 0;
    for (int k = nearest - 1; k <= nearest + 1; ++k) {
        const double left = top + kBandPeriod * k;
        share += right_of_edge(x, left) - right_of_edge(x, left + kBandWidth);
    }
    return std::clamp(share, 0.0, 1.0);
}

uint32_t channel(double from, double to, double t) { return uint32_t(std::lround((from + (to - from) * t) * 255)); }

uint32_t pixel(int x, int y, GroundPhase phase)
{
    if (y < kBandTop || y > kBandBottom)
        return 0xFF000000u | 0x84BB2C;
    // Phase B is phase A read 29 pixels further right, exactly: the same
    // computation on the shifted column.
    const int column = phase == GroundPhase::B ? x + kPhaseBShift : x;
    const double t = coverage(column, y);
    const Rgb band = y == kBandTop || y == kBandBottom ? kHalfTone : kDark;
    return 0xFF000000u | channel(kLight.r, band.r, t) << 16 | channel(kLight.g, band.g, t) << 8
        | channel(kLight.b, band.b, t);
}

}

cairo_surface_t* make_ground(GroundPhase phase)
{
    cairo_surface_t* s = new_image(kWidth, kHeight);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < kHeight; ++y) {
        auto row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < kWidth; ++x)
            row[x] = pixel(x, y, phase);
    }
    cairo_surface_mark_dirty(s);
    return s;
}

}
