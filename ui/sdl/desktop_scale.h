// The desktop's scale on X11: how many device pixels one logical pixel of
// the game's windows takes. It sets the painting density only; the game's
// numbers stay in logical pixels. Parsing works on strings, so that tests
// can feed any setting; reading the X server is apart.
#pragma once

#include <optional>

namespace ui::sdl {

// Beyond this a setting is taken as broken rather than as a real screen.
constexpr float kMaxDesktopScale = 8;

// GDK_SCALE as a scale: a positive number; nullopt when unset, empty or not
// a number.
std::optional<float> gdk_scale(const char* value);
// Xft.dpi / 96 from X resources in the RESOURCE_MANAGER format; nullopt
// when they set no Xft.dpi or not a positive number.
std::optional<float> xft_scale(const char* resources);
// GDK_SCALE when it is set, else Xft.dpi, else 1; never below 1 (a desktop
// at 100 % with a small font DPI keeps the game's size) nor above the
// maximum.
float desktop_scale(const char* gdk_scale_value, const char* resources);
// The same for the X server that DISPLAY names, read over a short
// connection of its own; 1 when none answers.
float x11_desktop_scale();

}
