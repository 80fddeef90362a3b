// The frame both floors paint: a full 384x567 cairo frame that differs from
// the one before (a sky gradient, a ground band, a bobbing disc and a bar).
#pragma once

#include "floor_loop.h"

#include <SDL.h>
#include <cairo.h>

#include <cmath>

namespace {

void paint(cairo_t* cr, int width, int height, Uint64 frame)
{
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.35, 0.65, 1.0);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.70, 0.90, 1.0);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);

    cairo_set_source_rgb(cr, 0.86, 0.79, 0.66);
    cairo_rectangle(cr, 0, height - 95, width, 95);
    cairo_fill(cr);

    const double phase = double(frame % 30) / 30.0 * 2 * M_PI;
    cairo_set_source_rgb(cr, 0.9, 0.2, 0.1);
    cairo_arc(cr, 121, 273 + 40 * std::sin(phase), 25, 0, 2 * M_PI);
    cairo_fill(cr);

    cairo_set_source_rgb(cr, 0.1, 0.7, 0.0);
    cairo_rectangle(cr, width - double(frame * 5 % unsigned(width + 89)), 0, 73, 200);
    cairo_fill(cr);
}

}
