#include "ui/paint/bundled_fonts.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <string>

namespace ui {

// fontconfig starts at the first look-up, once new_text_font_map has named
// the bundled configuration.
void start_fontconfig() { }

const TextLibrary& text_library()
{
    static const TextLibrary linked = [] {
        TextLibrary calls;
#define SKL_TEXT_CALL(name) calls.name = &::name;
        SKL_TEXT_CALLS(SKL_TEXT_CALL)
#undef SKL_TEXT_CALL
        return calls;
    }();
    return linked;
}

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
