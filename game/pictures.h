// The embedded pictures as a screen's stored layout asks for them: each is
// decoded on its first use and shared by every control that shows it.
#pragma once

#include "ui/paint/bitmap.h"

#include <functional>
#include <string_view>

namespace game {

std::function<ui::Bitmap(std::string_view)> embedded_pictures();

}
