// libFuzzer target: any bytes as a score file. Loading, lookups, conversion
// and saving must not crash, and these must hold for every input:
// - loaded text is valid UTF-8, and every kept line is trimmed, non-empty and
//   holds no line break or NUL; an entry is a trimmed name and value;
// - each section and each entry of a section that lookups reach is found by
//   its own name;
// - a converted value prints back to the same value;
// - saving and loading again gives the same store, and saving that gives
//   the same bytes;
// - a best written into the store reads back after a save and reload.
#include "storage/ini.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

void check_line(const std::string& line)
{
    require(is_valid_utf8(line), "lines are valid UTF-8");
    require(trim(line) == line, "lines are stored trimmed");
    require(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos, "no break or NUL inside a line");
    if (std::optional<std::string_view> name = entry_name(line)) {
        std::string_view value = std::string_view(line).substr(name->size() + 1);
        require(trim(*name) == *name && trim(value) == value, "entries are stored as trimmed name = trimmed value");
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

void check_lookups(const IniStore& store)
{
    for (const IniSection& section : store.sections()) {
        require(is_valid_utf8(section.name), "section names are valid UTF-8");
        require(trim(section.name) == section.name, "section names are stored trimmed");
        const IniSection* first = store.find_section(section.name);
        require(first && same_text(first->name, section.name), "a section is found by its own name");
        for (const std::string& line : section.lines) {
            check_line(line);
            std::optional<std::string_view> name = entry_name(line);
            if (!name)
                continue;
            std::optional<std::string> value = store.read_string(section.name, *name);
            require(value.has_value() || first != &section, "an entry of a first section is found by its name");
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

    const bool had_settings = store.find_section("Settings") != nullptr;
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
