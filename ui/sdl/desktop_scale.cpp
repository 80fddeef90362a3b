// The X11 desktop scale, as GTK, Qt and Chromium read it: GDK_SCALE when
// set, else Xft.dpi from the root window's RESOURCE_MANAGER property.
//
// The resources are scanned here rather than parsed into an Xlib database:
// that costs more than linear time in the number of entries (seconds for a
// property of a few MB), and only one value is wanted. The property is read
// over xcb, which fetches no more of it than asked for.
#include "ui/sdl/desktop_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace ui::sdl {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// A positive number with nothing but blanks around it.
std::optional<float> positive_number(std::string_view text)
{
    const auto space = [](char c) { return blank(c) || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size() || !(value > 0))
        return std::nullopt;
    if (value > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    // Too small for a float it would be 0, which is not positive.
    return std::max(float(value), std::numeric_limits<float>::min());
}

// The query "Xft.dpi", class "Xft.Dpi", one level at a time.
struct Level {
    std::string_view name;
    std::string_view klass;
};
constexpr Level kXftDpi[2] = { { "Xft", "Xft" }, { "dpi", "Dpi" } };

// How an entry's component matches a level, by the resource manager's
// rules in order of weight: matched at all (0 when the level is skipped by
// a loose binding), by name over class over "?", then after a tight
// binding over a loose one.
int level_rank(std::string_view component, bool loose, const Level& level)
{
    int kind = 0;
    if (component == level.name)
        kind = 2;
    else if (component == level.klass)
        kind = 1;
    else if (component != "?")
        return -1;
    return 1 + 2 * kind + (loose ? 0 : 1);
}

bool name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// How specifically a resource name like "Xft.dpi", "*dpi" or "Xft*Dpi"
// matches Xft.dpi; -1 when it does not. A higher rank wins; entries of one
// rank are the same entry.
int match_rank(std::string_view name)
{
    struct Component {
        bool loose;
        std::string_view text;
    };
    Component components[2];
    size_t count = 0;
    size_t i = 0;
    while (i < name.size()) {
        bool loose = false;
        size_t start = i;
        for (; i < name.size() && (name[i] == '.' || name[i] == '*'); ++i)
            loose = loose || name[i] == '*';
        if (i == name.size() || (i == start && count > 0))
            return -1; // a trailing binding, or two components run together
        start = i;
        if (name[i] == '?')
            ++i;
        else
            while (i < name.size() && name_char(name[i]))
                ++i;
        if (i == start || count == 2)
            return -1; // a stray character, or more levels than the query has
        components[count++] = { loose, name.substr(start, i - start) };
    }
    if (count == 0 || components[count - 1].text == "?")
        return -1;
    if (count == 1) {
        // Only a loose binding reaches past the first level.
        const int last = components[0].loose ? level_rank(components[0].text, true, kXftDpi[1]) : -1;
        return last < 0 ? -1 : last;
    }
    const int first = level_rank(components[0].text, components[0].loose, kXftDpi[0]);
    const int last = level_rank(components[1].text, components[1].loose, kXftDpi[1]);
    return first < 0 || last < 0 ? -1 : first * 16 + last;
}

// A value as the resource manager reads it: escapes undone, continued
// lines joined. Nothing when it is longer than any number.
std::optional<std::string> unescaped(std::string_view raw)
{
    constexpr size_t kLongest = 64;
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (out.size() == kLongest)
            return std::nullopt;
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        if (i + 1 == raw.size())
            break; // a backslash at the very end escapes nothing
        const char next = raw[++i];
        if (next == '\n')
            continue;
        if (next == 'n') {
            out += '\n';
        } else if (next >= '0' && next <= '7' && i + 2 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7'
            && raw[i + 2] >= '0' && raw[i + 2] <= '7') {
            out += char((next - '0') * 64 + (raw[i + 1] - '0') * 8 + (raw[i + 2] - '0'));
            i += 2;
        } else {
            out += next;
        }
    }
    return out;
}

}

std::optional<float> gdk_scale(const char* value)
{
    if (!value)
        return std::nullopt;
    return positive_number(value);
}

std::optional<float> xft_scale(std::string_view resources)
{
    // The text ends at a NUL, as a C string would; past the limit, the line
    // that the cut runs through is not read.
    resources = resources.substr(0, resources.find('\0'));
    const bool cut = resources.size() > kMaxResourceBytes;
    resources = resources.substr(0, kMaxResourceBytes);

    int best_rank = -1;
    std::optional<std::string> best_value;
    size_t i = 0;
    const size_t n = resources.size();
    while (i < n) {
        while (i < n && blank(resources[i]))
            ++i;
        if (i < n && (resources[i] == '!' || resources[i] == '#')) {
            // A comment or a directive ends with its line.
            i = std::min(resources.find('\n', i), n) + 1;
            continue;
        }
        // The name runs to the colon; a newline before it ends the line.
        const size_t begin = i;
        while (i < n && resources[i] != ':' && resources[i] != '\n')
            ++i;
        if (i == n)
            break;
        if (resources[i++] == '\n')
            continue;
        std::string_view name = resources.substr(begin, i - 1 - begin);
        while (!name.empty() && blank(name.back()))
            name.remove_suffix(1);
        // The value runs to a newline that no backslash escapes.
        const size_t value_begin = i;
        bool escaped = false;
        for (; i < n && (resources[i] != '\n' || escaped); ++i)
            escaped = !escaped && resources[i] == '\\';
        const bool ended = i < n;
        std::string_view value = resources.substr(value_begin, i - value_begin);
        ++i;
        if (cut && !ended)
            break;
        const int rank = match_rank(name);
        if (rank < 0 || rank < best_rank)
            continue;
        while (!value.empty() && blank(value.front()))
            value.remove_prefix(1);
        while (!value.empty() && (blank(value.back()) || value.back() == '\r'))
            value.remove_suffix(1);
        best_rank = rank;
        best_value = unescaped(value);
    }
    if (best_rank < 0)
        return std::nullopt;
    const std::optional<float> dpi = best_value ? positive_number(*best_value) : std::nullopt;
    if (!dpi)
        return std::nullopt;
    return *dpi / 96;
}

float desktop_scale(const char* gdk_scale_value, std::string_view resources)
{
    std::optional<float> scale = gdk_scale(gdk_scale_value);
    if (!scale)
        scale = xft_scale(resources);
    return std::max(scale.value_or(1.0f), 1.0f);
}

float fitting_scale(float wanted, int client_width, int client_height, int area_width, int area_height)
{
    if (!(wanted > 1) || client_width <= 0 || client_height <= 0)
        return 1;
    if (area_width <= 0 || area_height <= 0)
        return std::min(wanted, kMaxDesktopScale);
    const int room_w = area_width - kFrameAllowanceWidth;
    const int room_h = area_height - kFrameAllowanceHeight;
    float scale = std::min(wanted, float(std::min(double(room_w) / client_width, double(room_h) / client_height)));
    // Windows are sized rounding up: step down until that still fits.
    const auto fits = [&](float s) {
        return std::ceil(double(client_width) * s - 1e-4) <= room_w && std::ceil(double(client_height) * s - 1e-4) <= room_h;
    };
    while (scale > 1 && !fits(scale))
        scale = std::nextafter(scale, 0.0f);
    return std::max(scale, 1.0f);
}

}
