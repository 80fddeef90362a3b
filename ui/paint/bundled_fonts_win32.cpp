#include "ui/paint/bundled_fonts.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <string>

namespace ui {

PangoFontMap* new_text_font_map()
{
    // Before fontconfig's first look-up, and only for our own process. A
    // configuration the user points at stays theirs.
    if (!g_getenv("FONTCONFIG_FILE")) {
        gchar* folder = g_win32_get_package_installation_directory_of_module(nullptr);
        gchar* conf = g_build_filename(folder, "fonts", "fonts.conf", nullptr);
        if (g_file_test(conf, G_FILE_TEST_IS_REGULAR))
            g_setenv("FONTCONFIG_FILE", conf, TRUE);
        g_free(conf);
        g_free(folder);
    }
    // The FreeType font map is fontconfig's (what PANGOCAIRO_BACKEND=fc
    // picks); the default on Windows would be GDI's.
    return pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
}

}
