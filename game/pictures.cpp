#include "game/pictures.h"

#include "content/content.h"

#include <map>
#include <memory>
#include <string>

namespace game {

std::function<ui::Bitmap(std::string_view)> embedded_pictures()
{
    auto decoded = std::make_shared<std::map<std::string, ui::Bitmap, std::less<>>>();
    return [decoded](std::string_view name) -> ui::Bitmap {
        auto it = decoded->find(name);
        if (it == decoded->end())
            it = decoded->emplace(std::string(name), ui::Bitmap::from_png(content::find(name), std::string(name))).first;
        return it->second;
    };
}

}
