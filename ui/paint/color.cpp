/*
 * Turns colour text into a 32-bit value: a leading '#' hands the rest to the hex parser, and
 * anything else must match a table name exactly, case included.
 */
#include "ui/paint/color.h"

#include <array>
#include <charconv>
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
    const char* end = digits.data() + digits.size();
    // from_chars succeeds on a valid prefix, so the end check is what rejects "12G456"; eight
    // digits at most cannot overflow 32 bits.
    if (const auto [at, error] = std::from_chars(digits.data(), end, value, 16); error != std::errc() || at != end)
        return std::nullopt;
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
    // Empty text ends here too, since no name is empty.
    return std::nullopt;
}

}
