// libFuzzer target: any bytes as the X resources and as GDK_SCALE. The
// parsers must not crash, and these must hold for every input:
// - Xft.dpi gives nothing or a positive scale, GDK_SCALE likewise, and the
//   desktop scale is at least 1;
// - a comment line before the resources changes nothing;
// - an entry "Xft.dpi" after them, on a line of its own, wins: no entry is
//   more specific, and the last of equals stands;
// - the fitted scale is at least 1, at most what was wanted (at most the
//   cap where no area is known), and a window of 384 x 567 with the frame
//   allowance fits the area at it.
#include "ui/sdl/desktop_scale.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace ui::sdl;

void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

bool positive(std::optional<float> scale) { return !scale || *scale > 0; }

void check_fit(float wanted, int area_w, int area_h)
{
    const float s = fitting_scale(wanted, 384, 567, area_w, area_h);
    require(s >= 1, "a fitted scale is at least 1");
    require(s <= std::max(wanted, 1.0f) || std::isnan(wanted), "a fitted scale is at most the wanted one");
    if (area_w <= 0 || area_h <= 0) {
        require(s <= std::max(kMaxDesktopScale, 1.0f), "with no area, the cap holds");
        return;
    }
    if (s > 1) {
        require(std::ceil(384 * double(s) - 1e-4) + kFrameAllowanceWidth <= area_w, "the window fits across");
        require(std::ceil(567 * double(s) - 1e-4) + kFrameAllowanceHeight <= area_h, "the window fits down");
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string resources(reinterpret_cast<const char*>(data), size);

    const std::optional<float> xft = xft_scale(resources);
    require(positive(xft), "Xft.dpi gives a positive scale or none");
    require(xft_scale("! a comment\n" + resources) == xft, "a comment line changes nothing");
    if (resources.find('\0') == std::string::npos)
        require(xft_scale(resources + "\n\nXft.dpi:\t192\n") == 2.0f, "a last plain Xft.dpi wins");

    // The first line as GDK_SCALE (a C string: up to a NUL).
    const std::string gdk = resources.substr(0, std::min(resources.find('\n'), resources.find('\0')));
    require(positive(gdk_scale(gdk.c_str())), "GDK_SCALE gives a positive scale or none");
    const float scale = desktop_scale(gdk.c_str(), resources);
    require(scale >= 1, "the desktop scale is at least 1");

    // Screens from none to 65535 px a side, from the first bytes.
    const auto byte = [&](size_t i) { return i < size ? int(data[i]) : 0; };
    check_fit(scale, byte(0) << 8 | byte(1), byte(2) << 8 | byte(3));
    return 0;
}
