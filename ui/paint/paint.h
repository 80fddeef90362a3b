// Painting a control tree with cairo: each control's transform, opacity and
// effects, then its own drawing and its children, in paint order.
#pragma once

#include "ui/tree/control.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui {

// Paints one control and its subtree into `cr`, in its parent's space.
void paint_control(cairo_t*, const Control&);
// Paints the children of `c` in its local space.
void paint_children(cairo_t*, const Control& c);
// Paints a frame: the children of `c` from the `first` on, in its local
// space. Where a later one will copy opaque pixels (a pipe's core), what
// lies under them is neither copied nor blended first.
void paint_frame_children(cairo_t*, const Control& c, size_t first = 0);
// The frame's opaque covers, in device pixels, each with the paint order
// of the control that paints it; copy_opaque and paint_over skip those of
// the controls after the one painting now.
void add_frame_cover(const RectF& device_box, int order);
void set_painting_order(int order);
void clear_frame_covers();
// A picture whose opaque rows cover the whole of `root` hides its fill and
// all that is painted before it: the last such child, or none.
const Control* last_covering_picture(const Control& root);
// Copies the part [x0, x1) x [y0, y1) of `picture` (ARGB32, opaque there),
// whose corner lies on device pixel (ox, oy), onto the target through the
// current clip: what a fill of opaque pixels gives, row by row in memory,
// without cairo's compositing. False, having drawn nothing, unless the
// target is a plain ARGB32 image and the clip whole device pixel
// rectangles; the caller then fills with cairo.
bool copy_opaque(cairo_t*, cairo_surface_t* picture, int ox, int oy, int x0, int y0, int x1, int y1);
// The same part painted OVER the target, premultiplied, rounded as cairo
// rounds it; false, having drawn nothing, on the same terms or unless the
// operator is OVER.
bool paint_over(cairo_t*, cairo_surface_t* picture, int ox, int oy, int x0, int y0, int x1, int y1);
// Fills [x0, x1) x [y0, y1) in device pixels with one opaque premultiplied
// pixel through the current clip, as copy_opaque copies: false, having
// drawn nothing, on the same terms or unless the pixel is opaque.
bool fill_opaque(cairo_t*, uint32_t pixel, int x0, int y0, int x1, int y1);
// Reads the clip of `cr` once, so that copy_opaque and paint_over need not
// ask cairo for it at every picture; call with the whole frame's clip set,
// and end_frame_clip before `cr` goes. A clip added later is noticed while it
// narrows the clip's bounds; a clip that leaves the bounds as they are (no
// painting that copies or blends adds one) is taken for none.
void begin_frame_clip(cairo_t*);
void end_frame_clip(cairo_t*);
// The frame's clip rectangles, in device pixels, that `device_box` meets,
// into `out`; none unless the clip of `cr` is the frame's as read.
size_t frame_boxes_meeting(cairo_t*, const RectF& device_box, std::vector<RectF>& out);
// Where the user-space point (x, y) lands, when the current transform maps
// one unit on one device pixel, unturned, and the point on a whole pixel.
bool whole_pixel_at(cairo_t*, double x, double y, int& ox, int& oy);

}
