#include "game/pictures.h"

#include "content/content.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace game {

std::function<ui::Bitmap(std::string_view)> embedded_pictures()
{
    return [](std::string_view name) -> ui::Bitmap {
        // Made once for the whole program: every screen shows the same
        // pictures, and a copy shares the pixels anyway.
        static std::map<std::string, ui::Bitmap, std::less<>> decoded;
        auto it = decoded.find(name);
        if (it == decoded.end()) {
            // Ready-made pixels where the build made them, else the PNG.
            ui::Bitmap b;
            try {
                const content::Pixels p = content::pixels(name);
                b = ui::Bitmap::of_pixels(p.data, p.width, p.height, p.stride, { p.opaque_first, p.opaque_last });
                if (p.shown) {
                    // Its rows are the picture's, so the same rows are opaque.
                    const int first = std::clamp(p.opaque_first - p.shown_y, 0, p.shown_height);
                    const int last = std::clamp(p.opaque_last - p.shown_y, first, p.shown_height);
                    b.set_shown_part(ui::Bitmap::of_pixels(p.shown, p.shown_width, p.shown_height, p.shown_width * 4,
                                         { first, last }),
                        p.shown_x, p.shown_y);
                }
            } catch (const std::out_of_range&) {
                b = ui::Bitmap::from_png(content::find(name), std::string(name));
            }
            it = decoded.emplace(std::string(name), b).first;
        }
        return it->second;
    };
}

}
