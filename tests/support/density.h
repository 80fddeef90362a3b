// Pictures painted at a HiDPI density against their 100 % picture: scaling
// one to the other's density, how close two pictures are, and whether a
// dense picture has detail that no enlargement of the 100 % one has.
#pragma once

#include "ui/tree/geometry.h"

#include <cairo.h>

#include <memory>

namespace skl::test {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using OwnedImage = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// `image` scaled by `scale` into a w x h ARGB32 image, smoothly unless told.
OwnedImage scaled(cairo_surface_t* image, double scale, int w, int h, cairo_filter_t filter = CAIRO_FILTER_GOOD);

// How far two pictures of one size are apart: the mean of each pixel's
// largest channel difference, and the share of pixels off by more than a
// quarter of the range.
struct Closeness {
    double mean = 0;
    double far_share = 0;
};
Closeness closeness(cairo_surface_t* a, cairo_surface_t* b);

// The share of the pixels in `box` (device px) of `dense` that differ by
// more than a quarter of the range from every enlargement of `hundred` by
// `ratio` (nearest, with either rounding at the edges of its pixels, and
// bilinear). 0 for a 100 % picture enlarged; sharp edges finer than its
// pixels make it grow.
double finer_than_enlarged(cairo_surface_t* dense, cairo_surface_t* hundred, double ratio, const ui::RectF& box);

}
