#include "ui/platform/presentation.h"

#include <algorithm>
#include <cmath>

namespace ui {

Presentation fit_presentation(SizeF client, int device_width, int device_height)
{
    Presentation p;
    if (client.width <= 0 || client.height <= 0 || device_width <= 0 || device_height <= 0)
        return p;
    const double exact = std::min(double(device_width) / client.width, double(device_height) / client.height);
    // A hair under the exact ratio, so that rounding a frame's size up
    // lands on the device size, not one past it.
    float scale = float(exact * (1 - 1e-6));
    while (scale > 0 && (std::ceil(client.width * scale) > float(device_width) || std::ceil(client.height * scale) > float(device_height)))
        scale = std::nextafter(scale, 0.0f);
    p.scale = scale;
    p.width = int(std::ceil(client.width * scale));
    p.height = int(std::ceil(client.height * scale));
    p.x = (device_width - p.width) / 2;
    p.y = (device_height - p.height) / 2;
    return p;
}

uint32_t bar_colour(bool has_fill, uint32_t fill_argb)
{
    if (!has_fill)
        return 0xFF000000;
    // Over black, as an opaque window shows a translucent fill.
    const uint32_t a = fill_argb >> 24;
    auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
    return 0xFF000000 | channel(fill_argb >> 16 & 0xFF) << 16 | channel(fill_argb >> 8 & 0xFF) << 8 | channel(fill_argb & 0xFF);
}

}
