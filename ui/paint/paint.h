// Painting a control tree with cairo: each control's transform, opacity and
// effects, then its own drawing and its children, in paint order.
#pragma once

#include "ui/tree/control.h"

#include <cairo.h>

namespace ui {

// Paints one control and its subtree into `cr`, in its parent's space.
void paint_control(cairo_t*, const Control&);
// Paints the children of `c` in its local space.
void paint_children(cairo_t*, const Control& c);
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

}
