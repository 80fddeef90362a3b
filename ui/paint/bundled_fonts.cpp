#include "ui/paint/bundled_fonts.h"

#include <dlfcn.h>
#include <pango/pangofc-fontmap.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace ui {

namespace {

// pangocairo brings pango, pangoft2, GObject and the rest as its own
// dependencies. Never closed: fonts and layouts live to the end.
constexpr const char* kTextLibrary = "libpangocairo-1.0.so.0";

TextLibrary g_library;
std::once_flag g_library_loaded;

void load_text_library()
{
    void* handle = dlopen(kTextLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error(std::string("cannot load the text library: ") + dlerror());
    TextLibrary calls;
    std::string missing;
#define SKL_TEXT_CALL(name)                                                                                            \
    calls.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                                           \
    if (!calls.name)                                                                                                   \
        missing += std::string(missing.empty() ? "" : ", ") + #name;
    SKL_TEXT_CALLS(SKL_TEXT_CALL)
#undef SKL_TEXT_CALL
    if (!missing.empty())
        throw std::runtime_error(std::string(kTextLibrary) + " lacks " + missing);
    g_library = calls;
}

}

void start_fontconfig() { FcInit(); }

const TextLibrary& text_library()
{
    // A load that threw is tried again by the next caller, which then sees
    // the reason.
    std::call_once(g_library_loaded, load_text_library);
    return g_library;
}

PangoFontMap* new_text_font_map() { return text_library().pango_cairo_font_map_new(); }

}
