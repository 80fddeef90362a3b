// A picture: premultiplied ARGB32 pixels in a cairo image surface. The pixels
// never change once decoded, so copies share them; assigning one bitmap to
// another therefore copies "the pixels and the size" at no cost.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace ui {

class Bitmap {
public:
    Bitmap() = default;
    // Takes over a reference to `surface` (an ARGB32 image surface).
    static Bitmap adopt(cairo_surface_t* surface);
    // Premultiplied ARGB32 rows that outlive every bitmap (embedded in the
    // program), drawn from where they lie; nothing ever writes to them.
    // `opaque_rows` as opaque_rows() would find them.
    static Bitmap of_pixels(const uint8_t* data, int width, int height, int stride, std::pair<int, int> opaque_rows);
    // Decodes PNG data; throws std::runtime_error naming `what` on bad data.
    static Bitmap from_png(std::span<const uint8_t> png, const std::string& what);

    int width() const;
    int height() const;
    bool empty() const { return !m_surface; }
    cairo_surface_t* surface() const { return m_surface.get(); }

    // The longest run of rows whose pixels are all opaque, as [first, last);
    // first == last when there is none. Worked out once per picture.
    std::pair<int, int> opaque_rows() const;

    // The same pixels as a part of this picture, stored apart so that
    // painting what a window of the usual size shows touches only their
    // pages; at (x, y) in this picture. A part comes with the picture's copies.
    struct Part;
    void set_shown_part(const Bitmap& part, int x, int y);
    const Part* shown_part() const;

    void assign(const Bitmap& other) { m_surface = other.m_surface; }
    bool same_pixels(const Bitmap& other) const { return m_surface == other.m_surface; }

private:
    std::shared_ptr<cairo_surface_t> m_surface;
};

struct Bitmap::Part {
    Bitmap pixels;
    int x = 0, y = 0;
};

}
