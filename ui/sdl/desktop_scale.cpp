// The X11 desktop scale, as GTK, Qt and Chromium read it: GDK_SCALE when
// set, else Xft.dpi from the root window's RESOURCE_MANAGER property.
// Xlib stays in this file: its macros clash with the toolkit's names.
#include "ui/sdl/desktop_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ui::sdl {

namespace {

// A positive number with nothing but blanks around it.
std::optional<float> positive_number(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && (blank(text.back()) || text.back() == '\0'))
        text.remove_suffix(1);
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size() || !(value > 0))
        return std::nullopt;
    return value;
}

}

std::optional<float> gdk_scale(const char* value)
{
    if (!value)
        return std::nullopt;
    return positive_number(value);
}

std::optional<float> xft_scale(const char* resources)
{
    if (!resources || !*resources)
        return std::nullopt;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (!db)
        return std::nullopt;
    char* type = nullptr;
    XrmValue value {};
    std::optional<float> dpi;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
        dpi = positive_number(std::string_view(value.addr, value.size ? value.size : std::strlen(value.addr)));
    XrmDestroyDatabase(db);
    if (!dpi)
        return std::nullopt;
    return *dpi / 96;
}

float desktop_scale(const char* gdk_scale_value, const char* resources)
{
    std::optional<float> scale = gdk_scale(gdk_scale_value);
    if (!scale)
        scale = xft_scale(resources);
    return std::clamp(scale.value_or(1.0f), 1.0f, kMaxDesktopScale);
}

float x11_desktop_scale()
{
    const char* gdk = std::getenv("GDK_SCALE");
    if (gdk_scale(gdk))
        return desktop_scale(gdk, nullptr);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    // The property as the server held it when the connection opened.
    const float scale = desktop_scale(nullptr, XResourceManagerString(display));
    XCloseDisplay(display);
    return scale;
}

}
