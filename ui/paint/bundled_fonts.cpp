#include "ui/paint/bundled_fonts.h"

#include <pango/pangocairo.h>

namespace ui {

PangoFontMap* new_text_font_map() { return pango_cairo_font_map_new(); }

}
