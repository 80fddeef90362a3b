// Frames that the backend tests present on X11 and on Wayland, and the
// damage scenarios they present them in.
#pragma once

#include "support/xvfb.h"

#include "ui/platform/platform.h"
#include "ui/tree/geometry.h"

#include <cairo.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace e2e {

// No two neighbours alike and no symmetry, so that a shift, a flip or a
// wrong stride shows. With a band of half-transparent (premultiplied)
// pixels when asked.
inline Image pattern(int w, int h, bool translucent_band = false)
{
    Image image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_surface_flush(image.get());
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(
            cairo_image_surface_get_data(image.get()) + size_t(y) * cairo_image_surface_get_stride(image.get()));
        for (int x = 0; x < w; ++x) {
            uint32_t r = (x * 5 + y) & 0xff;
            uint32_t g = (y * 3 + 17) & 0xff;
            uint32_t b = (x ^ y) & 0xff;
            uint32_t a = 255;
            if (translucent_band && y >= h / 2 && y < h / 2 + 12) {
                a = 128;
                r = r * a / 255;
                g = g * a / 255;
                b = b * a / 255;
            }
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    cairo_surface_mark_dirty(image.get());
    return image;
}

// A frame of `pattern` with a red box at logical `box`, painted at `ratio`.
inline Image frame_with_box(int w, int h, float ratio, const ui::RectF& box)
{
    Image image = pattern(w, h);
    cairo_t* cr = cairo_create(image.get());
    cairo_scale(cr, ratio, ratio);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_set_source_rgb(cr, 0.9, 0.1, 0.2);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image.get());
    return image;
}

// Paints two separate areas of a 384 x 567 `frame` red, one of them at the
// far corner, and gives them as the damage to present.
inline std::array<ui::RectF, 2> paint_two_areas(cairo_surface_t* frame)
{
    cairo_t* cr = cairo_create(frame);
    cairo_set_source_rgb(cr, 0.9, 0.1, 0.2);
    cairo_rectangle(cr, 50, 60, 101, 41);
    cairo_rectangle(cr, 300, 500, 84, 67);
    cairo_fill(cr);
    cairo_destroy(cr);
    return { { { 50, 60, 101, 41 }, { 300, 500, 84, 67 } } };
}

// A moving box presented as a game's frames are: whole once, at
// `kMovingBoxStart`, then by `present_box_moves`. Fractional places, far
// from the origin: damage scaled twice, or rounded inwards, misses part of
// the box.
constexpr ui::RectF kMovingBoxStart { 97.3f, 211.5f, 50.5f, 41.25f };

// After the whole first frame: twelve frames of the box moving, each naming
// only the device pixels of its old and new places. Gives the last frame.
inline Image present_box_moves(ui::PlatformWindow& window, int w, int h, float ratio)
{
    ui::RectF box = kMovingBoxStart;
    Image last;
    for (int step = 1; step <= 12; ++step) {
        const ui::RectF next { box.x + 17.7f * float(step % 4), box.y + 9.5f * float(step) - 40, box.width, box.height };
        last = frame_with_box(w, h, ratio, next);
        const ui::PixelRect old_px = ui::device_pixels(box, ratio, w, h);
        const ui::PixelRect new_px = ui::device_pixels(next, ratio, w, h);
        const ui::RectF damage[] = {
            { float(old_px.x), float(old_px.y), float(old_px.width), float(old_px.height) },
            { float(new_px.x), float(new_px.y), float(new_px.width), float(new_px.height) },
        };
        window.present(last.get(), damage);
        box = next;
    }
    return last;
}

}
