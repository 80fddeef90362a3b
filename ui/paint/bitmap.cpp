/*
 * Wraps cairo image surfaces, either decoded from PNG bytes or laid over pixels that the caller
 * owns. Two extra facts, the longest run of opaque rows and a shown part, are attached to the
 * surface as cairo user data and not to the Bitmap object, so bitmaps that share a surface share
 * them and they are freed with it. The opaque rows are given up front by of_pixels or found by a
 * scan on first request. All paths end in adopt, which takes over the surface reference.
 */
#include "ui/paint/bitmap.h"

#include <cstring>
#include <stdexcept>

namespace ui {

namespace {

struct PngReader {
    std::span<const uint8_t> data;
    size_t offset = 0;
};

cairo_status_t read_png_chunk(void* closure, unsigned char* out, unsigned int length)
{
    auto* reader = static_cast<PngReader*>(closure);
    // offset never passes the size, so this subtraction cannot wrap. A short read fails as a whole
    // and nothing is copied.
    if (reader->data.size() - reader->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data.data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// cairo decodes opaque PNGs as RGB24; every bitmap is ARGB32 so that copies
// and effects never have to ask which one they hold.
cairo_surface_t* to_argb32(cairo_surface_t* decoded)
{
    if (cairo_image_surface_get_format(decoded) == CAIRO_FORMAT_ARGB32)
        return decoded;
    int w = cairo_image_surface_get_width(decoded);
    int h = cairo_image_surface_get_height(decoded);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    // The pixels are replaced, not blended, so alpha arrives unchanged.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, decoded, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The decoded surface is released here; the caller owns only the one returned.
    cairo_surface_destroy(decoded);
    cairo_surface_flush(argb);
    return argb;
}

}

Bitmap Bitmap::adopt(cairo_surface_t* surface)
{
    Bitmap b;
    if (surface)
        b.m_surface.reset(surface, cairo_surface_destroy);
    return b;
}

Bitmap Bitmap::from_png(std::span<const uint8_t> png, const std::string& what)
{
    PngReader reader { png };
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(read_png_chunk, &reader);
    cairo_status_t status = cairo_surface_status(decoded);
    if (status != CAIRO_STATUS_SUCCESS) {
        // An error surface still has to be released before the throw.
        cairo_surface_destroy(decoded);
        throw std::runtime_error("cannot decode picture " + what + ": " + cairo_status_to_string(status));
    }
    return adopt(to_argb32(decoded));
}

namespace {

// cairo tells user data apart by the address of the key, so its content does not matter.
cairo_user_data_key_t g_opaque_rows_key;

// Gives the longest run of rows whose pixels all have alpha 0xFF, as first row and one past the
// last; { 0, 0 } means none. If rows 1, 2 and 4 of 6 are opaque, the result is { 1, 3 }.
std::pair<int, int> find_opaque_rows(cairo_surface_t* s)
{
    // Pending drawing has to reach memory before the pixels are read directly.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::pair<int, int> best { 0, 0 };
    int run_start = -1;
    // Goes one step past the last row: y == h counts as not opaque, which closes a run reaching
    // the bottom.
    for (int y = 0; y <= h; ++y) {
        bool opaque = y < h;
        if (opaque) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            for (int x = 0; x < w && opaque; ++x)
                opaque = (row[x] >> 24) == 0xFF;
        }
        if (opaque && run_start < 0)
            run_start = y;
        if (!opaque && run_start >= 0) {
            // Strictly longer, so the upper of two equal runs is kept.
            if (y - run_start > best.second - best.first)
                best = { run_start, y };
            run_start = -1;
        }
    }
    return best;
}

}

// The pixels are not copied: `data` must outlive every bitmap that shares the surface. opaque_rows
// is taken as given, and no scan checks it.
Bitmap Bitmap::of_pixels(const uint8_t* data, int width, int height, int stride, std::pair<int, int> opaque_rows)
{
    // cairo only reads a surface that is a source, and a bitmap is never
    // drawn into.
    cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<uint8_t*>(data), CAIRO_FORMAT_ARGB32, width, height, stride);
    auto* rows = new std::pair<int, int>(opaque_rows);
    // On success the surface owns `rows` and frees it through the callback; on failure ownership
    // stays here, hence the delete.
    if (cairo_surface_set_user_data(s, &g_opaque_rows_key, rows, [](void* p) { delete static_cast<std::pair<int, int>*>(p); })
        != CAIRO_STATUS_SUCCESS)
        delete rows;
    return adopt(s);
}

namespace {
cairo_user_data_key_t g_shown_part_key;
}

// Setting a part again makes cairo free the earlier one, so a pointer got from shown_part before
// that must not be used afterwards. An empty bitmap ignores the call.
void Bitmap::set_shown_part(const Bitmap& part, int x, int y)
{
    if (!m_surface)
        return;
    auto* p = new Part { part, x, y };
    if (cairo_surface_set_user_data(m_surface.get(), &g_shown_part_key, p, [](void* d) { delete static_cast<Part*>(d); })
        != CAIRO_STATUS_SUCCESS)
        delete p;
}

const Bitmap::Part* Bitmap::shown_part() const
{
    return m_surface ? static_cast<const Part*>(cairo_surface_get_user_data(m_surface.get(), &g_shown_part_key)) : nullptr;
}

std::pair<int, int> Bitmap::opaque_rows() const
{
    if (!m_surface)
        return { 0, 0 };
    cairo_surface_t* s = m_surface.get();
    // The scan reads every row, so its result is kept on the surface for later calls. That holds
    // only as long as the pixels do not change.
    if (auto* known = static_cast<std::pair<int, int>*>(cairo_surface_get_user_data(s, &g_opaque_rows_key)))
        return *known;
    auto* rows = new std::pair<int, int>(find_opaque_rows(s));
    if (cairo_surface_set_user_data(s, &g_opaque_rows_key, rows, [](void* p) { delete static_cast<std::pair<int, int>*>(p); })
        != CAIRO_STATUS_SUCCESS) {
        // Copied out before the delete. The answer is still right, but it is not stored, so the
        // next call scans again.
        const auto r = *rows;
        delete rows;
        return r;
    }
    return *rows;
}

int Bitmap::width() const
{
    return m_surface ? cairo_image_surface_get_width(m_surface.get()) : 0;
}

int Bitmap::height() const
{
    return m_surface ? cairo_image_surface_get_height(m_surface.get()) : 0;
}

}
