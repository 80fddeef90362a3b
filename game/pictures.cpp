#include "game/pictures.h"

#include "content/content.h"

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
            } catch (const std::out_of_range&) {
                b = ui::Bitmap::from_png(content::find(name), std::string(name));
            }
            it = decoded.emplace(std::string(name), b).first;
        }
        return it->second;
    };
}

}
