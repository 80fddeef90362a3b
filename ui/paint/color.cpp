#include "ui/paint/color.h"

#include <glib.h>

#include <array>
#include <utility>

namespace ui {

namespace {

constexpr std::array<std::pair<std::string_view, Color>, 7> kNamed { {
    { "claWhite", claWhite },
    { "claBlack", claBlack },
    { "claOrangered", claOrangered },
    { "claFirebrick", claFirebrick },
    { "claGold", claGold },
    { "claBurlywood", claBurlywood },
    { "claNull", claNull },
} };

std::optional<Color> parse_hex(std::string_view digits)
{
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    Color value = 0;
    for (char c : digits) {
        int d = g_ascii_xdigit_value(c);
        if (d < 0)
            return std::nullopt;
        value = (value << 4) | static_cast<Color>(d);
    }
    // Six digits name an opaque colour.
    if (digits.size() == 6)
        value |= 0xFF000000u;
    return value;
}

}

std::optional<Color> parse_color(std::string_view text)
{
    if (!text.empty() && text.front() == '#')
        return parse_hex(text.substr(1));
    for (const auto& [name, value] : kNamed) {
        if (name == text)
            return value;
    }
    return std::nullopt;
}

}
