/*
 * Turns PNG bytes in memory into a reference-counted cairo image surface. from_png feeds the bytes
 * to cairo through a read callback, converts the result to ARGB32 and hands it to adopt, which
 * ties the surface's release to the Bitmap.
 */
#include "ui/bitmap.h"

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
    // Subtracting from the size cannot wrap, because offset never passes it; adding length to
    // offset could.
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
    // SOURCE replaces the pixels of the new surface, alpha included, with no blending.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, decoded, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The input is used up: callers go on with the returned surface only.
    cairo_surface_destroy(decoded);
    cairo_surface_flush(argb);
    return argb;
}

}

// Takes over the caller's reference. A null surface gives an empty bitmap, whose width and height
// are 0.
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
        // cairo reports failure through an error surface and not a null pointer, and that surface
        // has to be released as well.
        cairo_surface_destroy(decoded);
        throw std::runtime_error("cannot decode picture " + what + ": " + cairo_status_to_string(status));
    }
    return adopt(to_argb32(decoded));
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
