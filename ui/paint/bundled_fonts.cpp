#include "ui/paint/bundled_fonts.h"

#include <dlfcn.h>
#include <pango/pangofc-fontmap.h>

#include <cstdlib>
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

// The system's configuration is some fifty files of rules that only pick
// among families, hinting and subpixel settings, all of which text fixes
// for itself (one family, unhinted, grey antialiasing): parsing them was
// most of fontconfig's start. The program's own names the same font
// folders and caches and nothing else, so the same fonts draw the same
// pixels. A configuration the user names stays theirs.
constexpr const char* kFontConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>
)";

std::once_flag g_fontconfig_started;

void set_up_fontconfig()
{
    if (!std::getenv("FONTCONFIG_FILE") && !std::getenv("FONTCONFIG_PATH")) {
        if (FcConfig* config = FcConfigCreate()) {
            if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfig), FcTrue)
                && FcConfigBuildFonts(config))
                FcConfigSetCurrent(config);
            FcConfigDestroy(config);
        }
    }
    // Loads the system's configuration when ours could not be set.
    FcInit();
}

}

void start_fontconfig() { std::call_once(g_fontconfig_started, set_up_fontconfig); }

const TextLibrary& text_library()
{
    // A load that threw is tried again by the next caller, which then sees
    // the reason.
    std::call_once(g_library_loaded, load_text_library);
    return g_library;
}

PangoFontMap* new_text_font_map() { return text_library().pango_cairo_font_map_new(); }

}
