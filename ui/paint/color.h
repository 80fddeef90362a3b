// 32-bit ARGB colours (#AARRGGBB) and the named ones the screens use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui {

using Color = uint32_t;

constexpr Color claWhite = 0xFFFFFFFF;
constexpr Color claBlack = 0xFF000000;
constexpr Color claOrangered = 0xFFFF4500;
constexpr Color claFirebrick = 0xFFB22222;
constexpr Color claGold = 0xFFFFD700;
constexpr Color claBurlywood = 0xFFDEB887;
constexpr Color claNull = 0x00000000;

constexpr double color_a(Color c) { return ((c >> 24) & 0xFF) / 255.0; }
constexpr double color_r(Color c) { return ((c >> 16) & 0xFF) / 255.0; }
constexpr double color_g(Color c) { return ((c >> 8) & 0xFF) / 255.0; }
constexpr double color_b(Color c) { return (c & 0xFF) / 255.0; }

// "#AARRGGBB", "#RRGGBB" (opaque) or one of the cla* names.
std::optional<Color> parse_color(std::string_view text);

}
