// Whole-file text decoding and encoding for the score file. Text inside the
// program is UTF-8; a file carries its encoding in a byte-order mark, and a
// file without one is Windows-1252.
//
// Decoding never fails: broken UTF-8, unpaired UTF-16 surrogates become
// U+FFFD, and the stray last byte of an odd-sized UTF-16 file is dropped. So
// decoded text is always valid UTF-8, and encoding it again is lossless.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace storage {

enum class TextEncoding { Ansi, Utf8, Utf16Le, Utf16Be };

struct DecodedText {
    TextEncoding encoding = TextEncoding::Ansi;
    std::string text; // UTF-8, ends before the first NUL
};

// Picks the encoding by the mark (which is dropped), decodes, and cuts the
// text at its first NUL character.
DecodedText decode_text(std::string_view bytes);

// The mark of `encoding` (none for Ansi), then `utf8` in that encoding.
// Characters that Windows-1252 lacks become '?'.
std::string encode_text(std::string_view utf8, TextEncoding encoding);

// The code point at `pos` of a UTF-8 text, moving `pos` past it. A broken
// sequence yields U+FFFD and skips its longest valid-looking prefix.
char32_t next_code_point(std::string_view utf8, size_t& pos);

void append_utf8(std::string& out, char32_t code_point);

} // namespace storage
