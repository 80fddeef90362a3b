/*
 * Composes a 3D view's picture with cairo, stopping after the white for a null or empty layer or
 * an opacity not above zero.
 */
#include "ui/platform/platform.h"

#include <algorithm>
#include <cmath>

namespace ui {

void compose_layer_view(cairo_t* cr, cairo_surface_t* layer, const LayerFrame& f, float ratio)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const int lw = layer ? cairo_image_surface_get_width(layer) : 0;
    const int lh = layer ? cairo_image_surface_get_height(layer) : 0;
    if (lw <= 0 || lh <= 0 || f.opacity <= 0)
        return;
    // Whole-pixel offsets avoid resampling: 10.3 at ratio 1.5 is 15.45, placed at 15.
    cairo_set_source_surface(cr, layer, std::round(f.box.x * ratio), std::round(f.box.y * ratio));
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint_with_alpha(cr, std::min(1.0f, f.opacity));
}

}
