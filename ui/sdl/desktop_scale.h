// The desktop's scale on X11: how many device pixels one logical pixel of
// the game's windows takes. It sets the painting density only; the game's
// numbers stay in logical pixels. Parsing works on strings, so that tests
// can feed any setting; reading the X server is apart.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ui::sdl {

// The most of the X resources that is read. A desktop's hold a few KB; a
// larger database is read this far, and an Xft.dpi past it goes unseen.
constexpr size_t kMaxResourceBytes = size_t { 1 } << 20;

// Where no screen reports its area, a scale past this is taken as broken.
constexpr float kMaxDesktopScale = 8;

// The frame a window manager draws around a window, in device px (window
// managers do not scale their frames): the toolkit's nominal frame
// allowance (kNominalFrame), as a window has no frame before it is shown.
constexpr int kFrameAllowanceWidth = 16;
constexpr int kFrameAllowanceHeight = 39;

// GDK_SCALE as a scale: a positive number; nullopt when unset, empty or not
// a number.
std::optional<float> gdk_scale(const char* value);
// Xft.dpi / 96 from X resources in the RESOURCE_MANAGER format, matched as
// Xlib's resource manager would ("Xft.dpi" and "Xft.Dpi", also through
// wildcards; the most specific entry wins, the last of equals); nullopt
// when they set no Xft.dpi or not a positive number. Linear in the size of
// `resources`, of which the first kMaxResourceBytes are read.
std::optional<float> xft_scale(std::string_view resources);
// GDK_SCALE when it is set, else Xft.dpi, else 1; never below 1 (a desktop
// at 100 % with a small font DPI keeps the game's size). Not capped: see
// fitting_scale.
float desktop_scale(const char* gdk_scale_value, std::string_view resources);
// `wanted`, or less: the largest scale at which a window of this client
// size in logical px, with the nominal frame, fits an area of this size in
// device px; never below 1. With no area (0 by 0), `wanted` capped at
// kMaxDesktopScale.
float fitting_scale(float wanted, int client_width, int client_height, int area_width, int area_height);
// desktop_scale for the X server that DISPLAY names, read over a short
// connection of its own; 1 when none answers.
float x11_desktop_scale();

}
