/*
 * Converts whole files between their stored encoding and UTF-8. decode_text picks a decoder by the
 * leading mark, and encode_text writes the mark and the converted text. Code points are the common
 * currency: next_code_point reads them from UTF-8 and append_utf8 writes them, with the
 * Windows-1252 and UTF-16 helpers converting on the other side. No state is kept between calls.
 */
#include "storage/text_encoding.h"

#include <array>

namespace storage {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves
// undefined map to the C1 control of the same value, as Windows does, so
// every byte survives a load and a save.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside the table's range the byte value is the code point itself, so 0xE9 gives U+00E9.
char32_t cp1252_to_unicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kCp1252High[byte - 0x80];
    return byte;
}

char cp1252_from_unicode(char32_t code_point)
{
    if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF))
        return static_cast<char>(code_point);
    // The table index gives the byte back: U+20AC is at 0 and becomes 0x80, U+0178 is at 31 and
    // becomes 0x9F.
    for (size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == code_point)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

bool has_prefix(std::string_view bytes, std::string_view mark)
{
    return bytes.size() >= mark.size() && bytes.substr(0, mark.size()) == mark;
}

// No mark is a prefix of another, so decode_text may test them in any order.
constexpr std::string_view kMarkUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kMarkUtf16Le = "\xFF\xFE";
constexpr std::string_view kMarkUtf16Be = "\xFE\xFF";

std::string decode_ansi(std::string_view bytes)
{
    std::string out;
    // A starting size only: bytes from 0x80 up take two or three bytes in UTF-8.
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (c == '\0')
            break;
        append_utf8(out, cp1252_to_unicode(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string decode_utf8(std::string_view bytes)
{
    // A zero byte is always NUL in UTF-8, so the cut can come first.
    bytes = bytes.substr(0, bytes.find('\0'));
    std::string out;
    out.reserve(bytes.size());
    // The loop has no step of its own; next_code_point moves pos by at least one byte, even on
    // broken input.
    for (size_t pos = 0; pos < bytes.size();)
        append_utf8(out, next_code_point(bytes, pos));
    return out;
}

std::string decode_utf16(std::string_view bytes, bool big_endian)
{
    // i is a byte offset, and i + 1 must lie inside bytes too; counting whole units keeps that
    // true.
    auto unit_at = [&](size_t i) -> char32_t {
        auto lo = static_cast<unsigned char>(bytes[big_endian ? i + 1 : i]);
        auto hi = static_cast<unsigned char>(bytes[big_endian ? i : i + 1]);
        return static_cast<char32_t>(hi << 8 | lo);
    };
    const size_t units = bytes.size() / 2; // an odd last byte is no character
    std::string out;
    out.reserve(bytes.size());
    for (size_t u = 0; u < units; ++u) {
        char32_t unit = unit_at(u * 2);
        // The end is tested on a whole unit, because a single zero byte is normal here: 'A' is 41
        // 00 in little-endian.
        if (unit == 0)
            break;
        if (unit >= 0xD800 && unit <= 0xDBFF && u + 1 < units) {
            char32_t next = unit_at((u + 1) * 2);
            // A following unit that is no low surrogate is left for the next round, so D83D 0041
            // gives U+FFFD and then 'A'.
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // U+1F600.
                append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++u;
                continue;
            }
        }
        append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
    }
    return out;
}

// unit must fit in 16 bits; higher bits would be lost, which is why encode_utf16 splits larger
// code points first.
void append_utf16(std::string& out, char32_t unit, bool big_endian)
{
    char hi = static_cast<char>(unit >> 8);
    char lo = static_cast<char>(unit & 0xFF);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
}

std::string encode_utf16(std::string_view utf8, bool big_endian)
{
    std::string out(big_endian ? kMarkUtf16Be : kMarkUtf16Le);
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = next_code_point(utf8, pos);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // For U+10437 the remainder is 0x437: the upper bits give D801 and the lower ten give
            // DC37.
            append_utf16(out, 0xD800 + (cp >> 10), big_endian);
            append_utf16(out, 0xDC00 + (cp & 0x3FF), big_endian);
        } else {
            append_utf16(out, cp, big_endian);
        }
    }
    return out;
}

} // namespace

char32_t next_code_point(std::string_view s, size_t& pos)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    // Read without a bounds check, so pos must be less than s.size() on entry.
    const unsigned char lead = byte(pos++);
    if (lead < 0x80)
        return lead;

    // The allowed range of the second byte rules out overlong forms,
    // surrogates and values above U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    // C0, C1, F5 and above, and stray continuation bytes match no branch; each gives one U+FFFD
    // and uses up one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return kReplacement;
    }

    // The shift leaves the lead byte's payload bits: masks 0x1F, 0x0F and 0x07 for lengths 2, 3
    // and 4.
    char32_t cp = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        // The offending byte is not consumed, so it starts the next call: E2 82 41 gives one
        // U+FFFD and then 'A'.
        if (pos >= s.size() || byte(pos) < low || byte(pos) > high)
            return kReplacement;
        // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
        cp = cp << 6 | (byte(pos++) & 0x3F);
        // The narrowed range holds for the second byte only; later ones may be any continuation
        // byte.
        low = 0x80;
        high = 0xBF;
    }
    return cp;
}

// Does not check cp: callers must pass no surrogate and nothing above U+10FFFF, or the output is
// not valid UTF-8. U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

DecodedText decode_text(std::string_view bytes)
{
    if (has_prefix(bytes, kMarkUtf8))
        return {TextEncoding::Utf8, decode_utf8(bytes.substr(kMarkUtf8.size()))};
    if (has_prefix(bytes, kMarkUtf16Le))
        return {TextEncoding::Utf16Le, decode_utf16(bytes.substr(kMarkUtf16Le.size()), false)};
    if (has_prefix(bytes, kMarkUtf16Be))
        return {TextEncoding::Utf16Be, decode_utf16(bytes.substr(kMarkUtf16Be.size()), true)};
    // Unmarked UTF-8 also lands here, so the bytes C3 A9 load as two characters, U+00C3 and
    // U+00A9.
    return {TextEncoding::Ansi, decode_ansi(bytes)};
}

std::string encode_text(std::string_view utf8, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: {
        std::string out(kMarkUtf8);
        // Re-encoding also mends any broken sequence handed in.
        for (size_t pos = 0; pos < utf8.size();)
            append_utf8(out, next_code_point(utf8, pos));
        return out;
    }
    case TextEncoding::Utf16Le:
        return encode_utf16(utf8, false);
    case TextEncoding::Utf16Be:
        return encode_utf16(utf8, true);
    // Leaves the switch for the code below, which writes no mark.
    case TextEncoding::Ansi:
        break;
    }
    std::string out;
    // Enough for the whole result, since each code point becomes one byte.
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();)
        out += cp1252_from_unicode(next_code_point(utf8, pos));
    return out;
}

} // namespace storage
