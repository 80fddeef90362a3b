// The grass strip: light green with dark slanted bands, decided pixel by pixel
// so that the band edges are crisp and land exactly where the numbers say.
#include "art.h"
#include "canvas.h"

#include <cmath>

namespace art {

namespace {

constexpr int kWidth = 871;
constexpr int kHeight = 26;
constexpr int kBandTop = 3;     // first and last rows that carry bands
constexpr int kBandBottom = 22;
constexpr int kReferenceRow = 13;
constexpr double kBandStart = 11.0; // first band's left edge on the reference row, phase A
constexpr double kBandWidth = 29.0;
constexpr double kBandPeriod = 58.36;
constexpr double kSlant = 1.3;      // pixels the edges move left per row down
constexpr double kPhaseBShift = 29.0;

constexpr uint32_t kLight = 0x84BB2C;
constexpr uint32_t kDark = 0x4D6D18;
constexpr uint32_t kHalfTone = 0x689222;

// A pixel belongs to a band when its left edge lies inside one. Edges that
// land on a whole pixel in exact arithmetic must not be lost to rounding, so
// positions within a hair of an edge count as on it.
bool in_band(double x, int y)
{
    constexpr double kHair = 1e-9;
    const double start = kBandStart - kSlant * (y - kReferenceRow);
    const double periods = std::floor((x - start) / kBandPeriod + kHair);
    return x - start - periods * kBandPeriod < kBandWidth - kHair;
}

uint32_t pixel(int x, int y, GroundPhase phase)
{
    if (y < kBandTop || y > kBandBottom)
        return kLight;
    const double shift = phase == GroundPhase::B ? kPhaseBShift : 0.0;
    if (!in_band(x + shift, y))
        return kLight;
    return y == kBandTop || y == kBandBottom ? kHalfTone : kDark;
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
            row[x] = 0xFF000000u | pixel(x, y, phase);
    }
    cairo_surface_mark_dirty(s);
    return s;
}

}
