// Where text gets its library and its fonts, which differs by system.
//
// Windows has no DejaVu: the program carries its fonts in a "fonts" folder
// beside the .exe, with a fonts.conf that names only that folder, and draws
// text through fontconfig and FreeType exactly as on Linux.
//
// On Linux pango and what it pulls in (HarfBuzz, GIO, libmount, ...) are a
// third of the libraries the program loads, and binding their symbols took
// as long as all the others together: they are loaded by the font thread,
// after fontconfig has started there, instead of before main. Windows links
// them as before.
#pragma once

#include <pango/pangocairo.h>

namespace ui {

// Every pango and GObject call that text makes, by its own name.
#define SKL_TEXT_CALLS(X)                                                                                              \
    X(g_object_unref)                                                                                                  \
    X(pango_cairo_context_set_font_options)                                                                            \
    X(pango_cairo_font_map_new)                                                                                        \
    X(pango_cairo_show_layout)                                                                                         \
    X(pango_context_load_font)                                                                                         \
    X(pango_context_set_round_glyph_positions)                                                                         \
    X(pango_font_description_free)                                                                                     \
    X(pango_font_description_from_string)                                                                              \
    X(pango_font_description_new)                                                                                      \
    X(pango_font_description_set_absolute_size)                                                                        \
    X(pango_font_description_set_family)                                                                               \
    X(pango_font_description_set_weight)                                                                               \
    X(pango_font_map_create_context)                                                                                   \
    X(pango_layout_get_extents)                                                                                        \
    X(pango_layout_get_iter)                                                                                           \
    X(pango_layout_iter_free)                                                                                          \
    X(pango_layout_iter_get_line_extents)                                                                              \
    X(pango_layout_iter_get_line_readonly)                                                                             \
    X(pango_layout_iter_next_line)                                                                                     \
    X(pango_layout_new)                                                                                                \
    X(pango_layout_set_alignment)                                                                                      \
    X(pango_layout_set_ellipsize)                                                                                      \
    X(pango_layout_set_font_description)                                                                               \
    X(pango_layout_set_text)                                                                                           \
    X(pango_layout_set_width)                                                                                          \
    X(pango_layout_set_wrap)

struct TextLibrary {
#define SKL_TEXT_CALL(name) decltype(&::name) name = nullptr;
    SKL_TEXT_CALLS(SKL_TEXT_CALL)
#undef SKL_TEXT_CALL
};

// Starts fontconfig, once: on Linux with the program's own configuration
// (the system's font folders and caches, none of its rules) unless the user
// names one. It needs no library beyond cairo's, so it can run before the
// text library is loaded.
void start_fontconfig();

// The text library, loaded on the first call from any thread; a
// std::runtime_error naming the library when it cannot be loaded.
const TextLibrary& text_library();

// The font map text is laid out with: fontconfig's, set up for the bundled
// fonts on Windows, pango's default elsewhere.
PangoFontMap* new_text_font_map();

}
