// How a window shows its client area in full screen: the logical client,
// scaled uniformly to the largest size that fits the window's device
// pixels, centred, with bars of the window's fill around it. The game stays
// in logical pixels; only painting and input see the scale, as with a
// desktop scale.
#pragma once

#include "ui/tree/geometry.h"

#include <cstdint>

namespace ui {

struct Presentation {
    // Device pixels per logical pixel.
    float scale = 1;
    // The client area's place and size on the device pixels.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // A point of the device area in logical client px; a point on a bar
    // lies outside the client.
    PointF to_logical(PointF device) const { return { (device.x - float(x)) / scale, (device.y - float(y)) / scale }; }
    bool operator==(const Presentation&) const = default;
};

// `client` (logical px) on `device_width` x `device_height` device pixels.
// A frame painted at the scale (ceil of client times scale, as frames are
// sized) never overhangs the device area.
Presentation fit_presentation(SizeF client, int device_width, int device_height);

// The bars' colour for a window fill: opaque, black where there is none.
uint32_t bar_colour(bool has_fill, uint32_t fill_argb);

}
