// libFuzzer target: any bytes as a score file. Loading, lookups, conversion
// and saving must not crash, and these must hold for every input:
// - loaded text is valid UTF-8, and every kept line is trimmed, non-empty and
//   holds no line break or NUL; an entry is a trimmed name and value;
// - a lookup by any stored name finds the first section of that name, and in
//   it the first entry of that name, names compared upper-cased;
// - a converted value prints back to the same value;
// - saving and loading again gives the same store, and saving that gives
//   the same bytes;
// - a best written into the store reads back after a save and reload.
// Trimming, entry names and name comparison are checked against readings of
// the rules written here, not against the store's own helpers.
#include "storage/ini.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace storage;

void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

bool is_valid_utf8(const std::string& text)
{
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// Nothing at or below U+0020 at either end; such code points are one byte.
bool is_trimmed(std::string_view text)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

// Text before the first '=', or nothing.
std::optional<std::string_view> name_of(std::string_view line)
{
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return line.substr(0, equals);
}

std::vector<gunichar> upper_code_points(std::string_view text)
{
    std::vector<gunichar> points;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end; p = g_utf8_next_char(p))
        points.push_back(g_unichar_toupper(g_utf8_get_char(p)));
    return points;
}

bool same_name(std::string_view a, std::string_view b)
{
    return upper_code_points(a) == upper_code_points(b);
}

void check_line(const std::string& line)
{
    require(is_valid_utf8(line), "lines are valid UTF-8");
    require(!line.empty() && is_trimmed(line), "lines are stored trimmed and non-empty");
    require(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos, "no break or NUL inside a line");
    if (std::optional<std::string_view> name = name_of(line)) {
        std::string_view value = std::string_view(line).substr(name->size() + 1);
        require(is_trimmed(*name) && is_trimmed(value), "entries are stored as trimmed name = trimmed value");
    }
}

// Decimal text checked against the standard library's reading of it.
void check_decimal_oracle(std::string_view text)
{
    size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return;
    std::string_view digits = text.substr(start);
    bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return;
    int64_t wide = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), wide);
    std::optional<int32_t> parsed = parse_integer(text);
    if (error == std::errc::result_out_of_range) {
        require(!parsed, "huge decimals are malformed");
        return;
    }
    if (negative)
        wide = -wide;
    bool in_range = wide >= INT32_MIN && wide <= INT32_MAX;
    require(parsed.has_value() == in_range, "decimals in range convert, others do not");
    require(!parsed || *parsed == wide, "decimals convert to their value");
}

void check_conversion(std::string_view text)
{
    std::optional<int32_t> value = parse_integer(text);
    if (value)
        require(parse_integer(std::to_string(*value)) == value, "a converted value prints back to itself");
    check_decimal_oracle(text);
}

const IniSection* first_section_named(const IniStore& store, std::string_view name)
{
    for (const IniSection& section : store.sections())
        if (same_name(section.name, name))
            return &section;
    return nullptr;
}

std::optional<std::string> first_value_named(const IniSection& section, std::string_view name)
{
    for (const std::string& line : section.lines) {
        std::optional<std::string_view> line_name = name_of(line);
        if (line_name && same_name(*line_name, name))
            return line.substr(line_name->size() + 1);
    }
    return std::nullopt;
}

void check_lookups(const IniStore& store)
{
    for (const IniSection& section : store.sections()) {
        require(is_valid_utf8(section.name), "section names are valid UTF-8");
        require(is_trimmed(section.name), "section names are stored trimmed");
        const IniSection* first = first_section_named(store, section.name);
        require(store.find_section(section.name) == first, "a lookup finds the first section of that name");
        for (const std::string& line : section.lines) {
            check_line(line);
            std::optional<std::string_view> name = name_of(line);
            if (!name)
                continue;
            std::optional<std::string> value = store.read_string(section.name, *name);
            require(value == first_value_named(*first, *name), "a lookup finds the first entry of that name");
            if (value)
                check_conversion(*value);
        }
    }
}

void check_round_trip(const IniStore& store, int32_t best)
{
    const std::string saved = store.to_bytes();
    IniStore reloaded = IniStore::from_bytes(saved);
    require(reloaded == store, "load(save(load(x))) == load(x)");
    require(reloaded.to_bytes() == saved, "saving a reloaded store gives the same bytes");

    const bool had_settings = first_section_named(store, "Settings") != nullptr;
    reloaded.write_integer("Settings", "Best", best);
    IniStore after = IniStore::from_bytes(reloaded.to_bytes());
    require(after.encoding() == store.encoding(), "a write keeps the encoding");
    require(after.read_integer("Settings", "Best", best ^ 1) == best, "a written best reads back");
    require(after.sections().size() == store.sections().size() + (had_settings ? 0 : 1),
            "a write adds at most the missing section");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniStore store = IniStore::from_bytes(bytes);
    check_lookups(store);
    check_conversion(bytes);

    int32_t best = 0;
    std::memcpy(&best, data, std::min(size, sizeof best));
    check_round_trip(store, best);
    return 0;
}
