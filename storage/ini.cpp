/*
 * Parses INI text into an ordered list of sections, looks entries up and writes the list back as
 * text. from_bytes decodes the input and from_text cuts it into lines and fills the sections;
 * to_text and to_bytes go the other way, in the store's encoding. Parsing trims names and values
 * once, so lookups compare stored text without trimming again. Blank lines and lines starting with
 * ';' are not kept, so saving a loaded file drops them. Reads and writes both go through
 * find_section, so they settle on the same section when a name repeats.
 */
#include "storage/ini.h"

#include <glib.h>

#include <charconv>

namespace storage {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Calls `line` for each line of `text`; CR, LF and CR LF each end one.
template<typename F>
void for_each_line(std::string_view text, F&& line)
{
    // start is the first byte not yet handed out. For "a\r\nb" the CR at 1 hands out "a", the LF
    // is skipped and start becomes 3, so the call after the loop hands out "b". Text ending in a
    // line end gives one more, empty line there.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        line(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    line(text.substr(start));
}

// The size test comes first because front() and back() need a non-empty view. "[]" passes and
// opens a section with an empty name.
bool is_header(std::string_view line)
{
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// Only blanks around the first '=' go: "a = b = c" becomes "a=b = c".
std::string normalise_entry(std::string_view line, size_t equals)
{
    std::string entry(trim(line.substr(0, equals)));
    entry += '=';
    entry += trim(line.substr(equals + 1));
    return entry;
}

std::optional<uint32_t> parse_hex_digits(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    // Digits only: no sign, no prefix, and nothing past UINT32_MAX.
    uint32_t value = 0;
    const char* end = digits.data() + digits.size();
    // from_chars stops at the first character that is no digit, so at != end catches the 'g' in
    // "1g"; overflow, as in "100000000", comes back as an error.
    if (const auto [at, error] = std::from_chars(digits.data(), end, value, 16); error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

std::optional<int32_t> parse_decimal_digits(std::string_view digits, bool negative)
{
    if (digits.empty())
        return std::nullopt;
    // The negative side reaches one further, so "2147483648" passes only after a minus sign.
    const int64_t limit = negative ? int64_t{INT32_MAX} + 1 : INT32_MAX;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Checking after each digit keeps value small enough that the next multiplication fits
        // int64_t, however long the text is.
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// Length of a hexadecimal prefix at the start of `text`, or 0.
size_t hex_prefix_length(std::string_view text)
{
    if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X'))
        return 1;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return 2;
    return 0;
}

} // namespace

// Returns a view into the caller's storage. The unsigned cast matters where char is signed: bytes
// from 0x80 up would otherwise be negative and count as blank.
std::string_view trim(std::string_view text)
{
    // Every code point up to U+0020 is one byte in UTF-8, and no byte of a
    // longer sequence is that small, so trimming bytes is exact.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool same_text(std::string_view a, std::string_view b)
{
    // Each text has its own index because characters that match may differ in byte length: the
    // two-byte U+0131 upper-cases to the one-byte 'I'.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        gunichar x = g_unichar_toupper(next_code_point(a, i));
        gunichar y = g_unichar_toupper(next_code_point(b, j));
        if (x != y)
            return false;
    }
    // Both texts must be used up, or "Sco" would equal "Score".
    return i == a.size() && j == b.size();
}

std::optional<std::string_view> entry_name(std::string_view line)
{
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    // A line starting with '=' has an empty name, which differs from having none. The view is
    // valid only as long as the line's storage.
    return line.substr(0, equals);
}

std::optional<int32_t> parse_integer(std::string_view text)
{
    // A "0x" prefix of a longer text reads as "$"; after that "0x" can
    // still follow a sign.
    std::string buffer;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        buffer = "$";
        buffer += text.substr(2);
        // text now points into buffer, which must stay unchanged until the return.
        text = buffer;
    }
    // Only leading spaces are skipped. A trailing space, or one after the sign, makes the digit
    // parsers fail.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }

    if (size_t prefix = hex_prefix_length(text)) {
        std::optional<uint32_t> bits = parse_hex_digits(text.substr(prefix));
        if (!bits)
            return std::nullopt;
        // Unsigned arithmetic: negating the pattern 0x80000000 wraps to itself.
        uint32_t value = negative ? 0u - *bits : *bits;
        // The bit pattern is kept, so "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
        return static_cast<int32_t>(value);
    }
    return parse_decimal_digits(text, negative);
}

IniStore IniStore::from_bytes(std::string_view bytes)
{
    DecodedText decoded = decode_text(bytes);
    IniStore store = from_text(decoded.text);
    // from_text leaves the default Ansi, so the detected encoding is set afterwards; to_bytes then
    // saves in the form that was loaded.
    store.m_encoding = decoded.encoding;
    return store;
}

IniStore IniStore::from_text(std::string_view text)
{
    IniStore store;
    for_each_line(text, [&store](std::string_view raw) {
        std::string_view line = trim(raw);
        if (line.empty() || line.front() == ';')
            return;
        // Tested before the search for '=', so "[a=b]" opens a section and is not an entry.
        if (is_header(line)) {
            // A repeated name opens another section; lookups see the first.
            store.m_sections.push_back({std::string(trim(line.substr(1, line.size() - 2))), {}});
            return;
        }
        if (store.m_sections.empty())
            return; // nothing belongs to no section
        auto& lines = store.m_sections.back().lines;
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            lines.emplace_back(line);
        else
            lines.push_back(normalise_entry(line, equals));
    });
    return store;
}

std::string IniStore::to_text() const
{
    std::string text;
    for (const IniSection& section : m_sections) {
        text += '[';
        text += section.name;
        text += ']';
        text += kLineEnd;
        for (const std::string& line : section.lines) {
            text += line;
            text += kLineEnd;
        }
        text += kLineEnd;
    }
    return text;
}

std::string IniStore::to_bytes() const
{
    return encode_text(to_text(), m_encoding);
}

// The pointer refers into m_sections, so adding a section can invalidate it.
const IniSection* IniStore::find_section(std::string_view section) const
{
    for (const IniSection& s : m_sections) {
        if (same_text(s.name, section))
            return &s;
    }
    return nullptr;
}

IniSection* IniStore::find_section_mutable(std::string_view section)
{
    // The cast only removes the const that find_section added; this method is non-const, so the
    // section may be changed.
    return const_cast<IniSection*>(find_section(section));
}

std::optional<std::string> IniStore::read_string(std::string_view section, std::string_view name) const
{
    const IniSection* s = find_section(section);
    if (!s)
        return std::nullopt;
    for (const std::string& line : s->lines) {
        std::optional<std::string_view> line_name = entry_name(line);
        // The 1 steps over the '='. "name=" therefore gives an empty string, while a missing entry
        // gives nothing.
        if (line_name && same_text(*line_name, name))
            return line.substr(line_name->size() + 1);
    }
    return std::nullopt;
}

int32_t IniStore::read_integer(std::string_view section, std::string_view name, int32_t fallback) const
{
    std::optional<std::string> text = read_string(section, name);
    // An out-of-range value such as "2147483648" yields fallback, not a clamped number.
    return parse_integer(text.value_or("")).value_or(fallback);
}

void IniStore::write_string(std::string_view section, std::string_view name, std::string_view value)
{
    IniSection* s = find_section_mutable(section);
    // emplace_back returns the new element after any reallocation, so s is valid for the rest of
    // the method.
    if (!s)
        s = &m_sections.emplace_back(IniSection{std::string(section), {}});

    std::string entry(name);
    entry += '=';
    entry += value;
    for (std::string& line : s->lines) {
        std::optional<std::string_view> line_name = entry_name(line);
        if (line_name && same_text(*line_name, name)) {
            // entry is moved from here, so the method must return before the push_back below.
            line = std::move(entry);
            return;
        }
    }
    s->lines.push_back(std::move(entry));
}

void IniStore::write_integer(std::string_view section, std::string_view name, int32_t value)
{
    write_string(section, name, std::to_string(value));
}

} // namespace storage
