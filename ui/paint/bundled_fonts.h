// Windows has no DejaVu: the program carries its fonts in a "fonts" folder
// beside the .exe, with a fonts.conf that names only that folder, and draws
// text through fontconfig and FreeType exactly as on Linux.
#pragma once

#include <pango/pango.h>

namespace ui {

// The font map text is laid out with: fontconfig's, set up for the bundled
// fonts on Windows, pango's default elsewhere.
PangoFontMap* new_text_font_map();

}
