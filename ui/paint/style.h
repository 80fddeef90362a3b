// ui/paint/: painting with cairo and pango. Pictures (bitmap.h) and colours
// (color.h) are values that include only cairo and the standard library, so
// the control tree can hold them. The rest draws the tree: controls in
// paint order (paint.h), shapes (paint_shapes.cpp), images
// (paint_image.cpp), text (text.cpp, the only user of pango), effects
// (effects.cpp) and the shared style (this file). It includes tree/ alone;
// never app/ or platform/.
//
// The visual style every screen shares: the push button face in its states,
// the 3D layer's background look, and the default text settings.
#pragma once

#include "ui/tree/controls.h"

#include <cairo.h>

#include <string_view>

namespace ui::style {

// The nine-slice face of a push button filling (0, 0, w, h), with the
// focus glow outside the box when asked for (whatever the face).
enum class FocusGlow { None, Drawn };
void paint_button_face(cairo_t*, double w, double h, ButtonState, FocusGlow);

// The caption box of a button: inset 5 px left and right, 2 px top and bottom.
RectF button_caption_box(double w, double h);

// "backgroundstyle": the pale grained texture, tiled, with the soft white
// band down the middle, filling (0, 0, w, h). Opaque.
void paint_background(cairo_t*, double w, double h);

// The look a StyleLookup names, filling (0, 0, w, h); a name the style has
// no look for ("" among them) paints nothing.
void paint_look(cairo_t*, std::string_view lookup, double w, double h);
// The look of that name covers its box with opaque pixels.
bool look_is_opaque(std::string_view lookup);

}
