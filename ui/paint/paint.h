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

}
