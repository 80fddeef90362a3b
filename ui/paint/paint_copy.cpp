#include "ui/paint/paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui {

namespace {

bool whole(double v) { return v == std::floor(v) && std::abs(v) < 1e9; }

}

bool copy_opaque(cairo_t* cr, cairo_surface_t* picture, int ox, int oy, int x0, int y0, int x1, int y1)
{
    cairo_surface_t* target = cairo_get_target(cr);
    // Inside a group the drawing goes elsewhere than the target.
    if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32
        || cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32)
        return false;
    double dx = 0, dy = 0, sx = 1, sy = 1;
    cairo_surface_get_device_offset(target, &dx, &dy);
    cairo_surface_get_device_scale(target, &sx, &sy);
    if (dx != 0 || dy != 0 || sx != 1 || sy != 1)
        return false;

    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    bool plain = clip->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; plain && i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        plain = whole(r.x) && whole(r.y) && whole(r.width) && whole(r.height);
    }
    if (!plain) {
        cairo_rectangle_list_destroy(clip);
        return false;
    }

    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    const int pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, pw), y1 = std::min(y1, ph);
    cairo_surface_flush(target);
    cairo_surface_flush(picture);
    unsigned char* to = cairo_image_surface_get_data(target);
    const unsigned char* from = cairo_image_surface_get_data(picture);
    const int to_stride = cairo_image_surface_get_stride(target);
    const int from_stride = cairo_image_surface_get_stride(picture);
    for (int i = 0; i < clip->num_rectangles; ++i) {
        const cairo_rectangle_t& r = clip->rectangles[i];
        // The clip's rectangle, the part's place and the target, overlapped.
        const int left = std::max({ int(r.x), ox + x0, 0 });
        const int top = std::max({ int(r.y), oy + y0, 0 });
        const int right = std::min({ int(r.x + r.width), ox + x1, tw });
        const int bottom = std::min({ int(r.y + r.height), oy + y1, th });
        if (right <= left || bottom <= top)
            continue;
        const size_t bytes = size_t(right - left) * 4;
        for (int y = top; y < bottom; ++y)
            std::memcpy(to + size_t(y) * size_t(to_stride) + size_t(left) * 4,
                from + size_t(y - oy) * size_t(from_stride) + size_t(left - ox) * 4, bytes);
        cairo_surface_mark_dirty_rectangle(target, left, top, right - left, bottom - top);
    }
    cairo_rectangle_list_destroy(clip);
    return true;
}

}
