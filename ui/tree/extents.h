// Where a control and its subtree may draw: the painter sizes effect groups
// by it, and the window repaints only what changes by it.
#pragma once

#include "ui/tree/control.h"

namespace ui {

// In the control's local space: its box and what its picture, text, glow or
// focus may spill over it.
RectF own_paint_extents(const Control&);
// The same with its visible children.
RectF paint_extents(const Control&);
// A rectangle of the control's local space, bounded in its root's space (a
// window's client area).
RectF to_form(const Control&, RectF local);
// The bounding box of a rectangle of the child's local space in its parent's.
RectF to_parent(const Control& child, const RectF& local);
// paint_extents in the space of the control's root.
RectF extents_in_form(const Control&);

}
