// An in-memory INI store with the load, lookup and save rules that fix the
// score file's format. It works on bytes and strings only; the file system
// is best_score.cpp's business, so tests can feed it anything.
//
// A section is a name and an ordered list of lines. A line holding '=' is an
// entry named by the text before its first '='; any other line has no name,
// is never found, and is written back as it stands. Names may repeat: every
// lookup takes the first match, comparing names without regard to case.
#pragma once

#include "storage/text_encoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

struct IniSection {
    std::string name;
    std::vector<std::string> lines;

    bool operator==(const IniSection&) const = default;
};

class IniStore {
public:
    IniStore() = default;

    // A whole file: decodes by the byte-order mark, then parses.
    static IniStore from_bytes(std::string_view bytes);
    // Decoded UTF-8 text.
    static IniStore from_text(std::string_view text);

    // Every section as "[name]", its lines, then an empty line; CR LF after
    // each line, the last included.
    std::string to_text() const;
    // to_text() in the store's encoding, with its byte-order mark.
    std::string to_bytes() const;

    TextEncoding encoding() const { return m_encoding; }
    void set_encoding(TextEncoding encoding) { m_encoding = encoding; }
    const std::vector<IniSection>& sections() const { return m_sections; }

    // The first section of that name, and in it the first entry of that name.
    const IniSection* find_section(std::string_view section) const;
    std::optional<std::string> read_string(std::string_view section, std::string_view name) const;
    // `fallback` when the entry is missing or its value does not convert.
    int32_t read_integer(std::string_view section, std::string_view name, int32_t fallback) const;

    // Replaces the first entry of that name in place (spelling the name as
    // given), else appends one; a missing section is appended first.
    void write_string(std::string_view section, std::string_view name, std::string_view value);
    void write_integer(std::string_view section, std::string_view name, int32_t value);

    bool operator==(const IniStore&) const = default;

private:
    IniSection* find_section_mutable(std::string_view section);

    std::vector<IniSection> m_sections;
    TextEncoding m_encoding = TextEncoding::Ansi;
};

// The text before a line's first '=', or nothing for a line without one.
std::optional<std::string_view> entry_name(std::string_view line);

// Removes every leading and trailing character at or below U+0020.
std::string_view trim(std::string_view text);

// Equal after upper-casing both, code point by code point.
bool same_text(std::string_view a, std::string_view b);

// Whole-text conversion to a 32-bit signed integer: an optional sign, then
// decimal digits in range, or a hexadecimal prefix ("$", "x", "X", "0x",
// "0X") and digits whose unsigned 32-bit pattern is read as signed. Leading
// spaces are allowed; anything else is malformed and gives nothing.
std::optional<int32_t> parse_integer(std::string_view text);

} // namespace storage
