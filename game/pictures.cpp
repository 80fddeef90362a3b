#include "game/pictures.h"

#include "content/content.h"

#include <map>
#include <string>

namespace game {

std::function<ui::Bitmap(std::string_view)> embedded_pictures()
{
    return [](std::string_view name) -> ui::Bitmap {
        // Decoded once for the whole program: every screen shows the same
        // pictures, and a copy shares the pixels anyway.
        static std::map<std::string, ui::Bitmap, std::less<>> decoded;
        auto it = decoded.find(name);
        if (it == decoded.end())
            it = decoded.emplace(std::string(name), ui::Bitmap::from_png(content::find(name), std::string(name))).first;
        return it->second;
    };
}

}
