// Small drawing helpers shared by the picture generators.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace art {

struct Rgb {
    double r, g, b;
};

// #RRGGBB written as 0xRRGGBB.
constexpr Rgb hex(uint32_t rgb)
{
    return { ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0 };
}

Rgb mix(Rgb a, Rgb b, double t);
void set_source(cairo_t*, Rgb, double alpha = 1.0);
void add_stop(cairo_pattern_t*, double offset, Rgb, double alpha = 1.0);

// A deterministic pseudo-random source, so every build draws the same
// pictures. Take each draw in a statement of its own: the order in which
// function arguments are evaluated differs between compilers.
class Random {
public:
    explicit Random(uint32_t seed) : m_state(seed ? seed : 1) { }
    double next(); // uniform in [0, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    uint32_t m_state;
};

cairo_surface_t* new_image(int w, int h);

// Makes rows [first, last] of an image fully transparent.
void clear_rows(cairo_surface_t*, int first, int last);

// Writes an 8-bit RGBA, non-interlaced PNG; false on failure.
bool write_png(cairo_surface_t*, const std::string& path);

}
