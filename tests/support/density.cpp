/*
 * Compares cairo pictures pixel by pixel, using the largest channel difference of each pixel as
 * the measure. One helper enlarges a picture through a cairo transform; the comparisons then read
 * both pictures with pixel_at and count the pixels that are further apart than kFar. The detail
 * test repeats that count against several enlargements and keeps the lowest share.
 */
#include "support/density.h"

#include "support/harness.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace skl::test {

namespace {

// Takes the four bytes one at a time as signed ints, so a difference can't wrap: 0xff102030
// against 0xff182010 gives 0, 8, 0 and 32, hence 32.
int channel_difference(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift : { 0, 8, 16, 24 })
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return worst;
}

constexpr int kFar = 64;

OwnedImage transformed(cairo_surface_t* image, double scale, double nudge, int w, int h, cairo_filter_t filter)
{
    OwnedImage out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* cr = cairo_create(out.get());
    // The translation comes before the scale, so `nudge` counts in device pixels whatever the
    // scale.
    cairo_translate(cr, nudge, nudge);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    // Padding repeats the border pixels, so samples just outside the image don't blend with
    // transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out.get());
    return out;
}

}

OwnedImage scaled(cairo_surface_t* image, double scale, int w, int h, cairo_filter_t filter)
{
    return transformed(image, scale, 0, w, h, filter);
}

Closeness closeness(cairo_surface_t* a, cairo_surface_t* b)
{
    const int w = cairo_image_surface_get_width(b), h = cairo_image_surface_get_height(b);
    double sum = 0;
    long far = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int d = channel_difference(pixel_at(a, x, y), pixel_at(b, x, y));
            sum += d;
            far += d > kFar;
        }
    const double n = double(w) * double(h);
    return { sum / n, double(far) / n };
}

double finer_than_enlarged(cairo_surface_t* dense, cairo_surface_t* hundred, double ratio, const ui::RectF& box)
{
    const int w = cairo_image_surface_get_width(dense), h = cairo_image_surface_get_height(dense);
    // A device pixel whose centre falls on the edge of a 100 % pixel takes
    // either neighbour, depending on who enlarges.
    const OwnedImage enlargements[] = {
        transformed(hundred, ratio, -0.01, w, h, CAIRO_FILTER_NEAREST),
        transformed(hundred, ratio, 0.01, w, h, CAIRO_FILTER_NEAREST),
        transformed(hundred, ratio, 0, w, h, CAIRO_FILTER_BILINEAR),
    };
    const int x0 = std::max(0, int(box.x)), y0 = std::max(0, int(box.y));
    // Fractions are cut off and the box is clipped to the picture: 10.6 to 20.9 covers columns 10
    // to 19.
    const int x1 = std::min(w, int(box.right())), y1 = std::min(h, int(box.bottom()));
    if (x1 <= x0 || y1 <= y0)
        return 0;
    double least = 1;
    for (const OwnedImage& big : enlargements) {
        long far = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                far += channel_difference(pixel_at(dense, x, y), pixel_at(big.get(), x, y)) > kFar;
        // Detail counts by the enlargement that comes closest, so one good match is enough to
        // bring the result down.
        least = std::min(least, double(far) / (double(x1 - x0) * double(y1 - y0)));
    }
    return least;
}

}
