/*
 * Small helpers for painting with cairo, and a PNG writer that stores every picture as RGBA.
 * Colours are blended and handed to cairo as doubles, and a small generator supplies repeatable
 * variation. For saving, the pixels are first checked for transparency. A picture that has some
 * goes to cairo's own writer, while an opaque one is packed here into rows, an uncompressed zlib
 * stream and checksummed chunks.
 */
#include "canvas.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace art {

// t = 0 gives a and t = 1 gives b; t is not clamped, so values outside that range overshoot.
Rgb mix(Rgb a, Rgb b, double t)
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t };
}

void set_source(cairo_t* cr, Rgb c, double alpha)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void add_stop(cairo_pattern_t* p, double offset, Rgb c, double alpha)
{
    cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, alpha);
}

// A state of zero would stay zero for ever, so the seed must not be zero. The upper 24 bits
// divided by 2^24 give a value from 0 to just below 1.
double Random::next()
{
    // xorshift32
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return (m_state >> 8) / double(1 << 24);
}

cairo_surface_t* new_image(int w, int h)
{
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
}

// Both first and last are cleared. The CLEAR operator resets colour and alpha whatever the source
// is.
void clear_rows(cairo_surface_t* s, int first, int last)
{
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, 0, first, cairo_image_surface_get_width(s), last - first + 1);
    cairo_fill(cr);
    cairo_destroy(cr);
}

namespace {

bool fully_opaque(cairo_surface_t* s)
{
    // Pending drawing must reach memory before the pixels are read directly. write_opaque_rgba
    // relies on this flush too, since it runs straight after this check.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < h; ++y) {
        auto row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x)
            if ((row[x] >> 24) != 0xFF)
                return false;
    }
    return true;
}

// Covers the bytes from index from to the end. The table is built once, on the first call.
uint32_t crc32(const std::vector<uint8_t>& bytes, size_t from)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t {};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i)
        c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, uint32_t(data.size()));
    // Taken after the length is written, because the checksum covers the type and the data but not
    // the length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out, start));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> z { 0x78, 0x01 };
    size_t pos = 0;
    // Runs at least once, so empty input still yields a final block. A block holds at most 65535
    // bytes, as its length has 16 bits: 70000 bytes become 65535 and 4465.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        // Reducing at each byte keeps both sums below 65521, so they fit the two 16-bit halves of
        // the checksum.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    return z;
}

// Opaque pictures only: cairo writes those as RGB, and every picture here is RGBA.
bool write_opaque_rgba(cairo_surface_t* s, const std::string& path)
{
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<uint8_t> raw;
    raw.reserve(size_t(h) * (1 + 4 * w));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // filter: none
        auto row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            // Cairo's colours are premultiplied by alpha; at full alpha that changes nothing, so
            // they can be copied as they are.
            raw.insert(raw.end(), { uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF });
        }
    }
    std::vector<uint8_t> header;
    put32(header, uint32_t(w));
    put32(header, uint32_t(h));
    header.insert(header.end(), { 8, 6, 0, 0, 0 }); // 8 bits, RGBA, deflate, no filter variants, not interlaced

    std::vector<uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib_stored(raw));
    put_chunk(png, "IEND", {});

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // buffered data that could not be written.
    return std::fclose(f) == 0 && ok;
}

}

bool write_png(cairo_surface_t* s, const std::string& path)
{
    if (fully_opaque(s))
        return write_opaque_rgba(s, path);
    return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}
