/*
 * Finds embedded files by exact name in a linear scan and returns views into their bytes, not
 * copies; pixels() also checks the header before pointing into the rows.
 */
#include "content/content.h"

#include "content/pixels_format.h"

#include <cstring>

#include <stdexcept>

namespace content {

std::span<const uint8_t> find(std::string_view name)
{
    for (const Entry& e : entries())
        if (e.name == name)
            return e.bytes;
    throw std::out_of_range("no embedded content named " + std::string(name));
}

std::string_view text(std::string_view name)
{
    auto bytes = find(name);
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

Pixels pixels(std::string_view name)
{
    // "bg.png" is looked up as "bg.png.argb"; when absent, find() throws the out_of_range that
    // makes embedded_pictures() fall back to the PNG.
    const auto bytes = find(std::string(name) + ".argb");
    PixelsHeader head;
    if (bytes.size() < sizeof head)
        throw std::out_of_range("embedded pixels of " + std::string(name) + " are cut short");
    // Copied out, since the embedded bytes carry no alignment promise.
    std::memcpy(&head, bytes.data(), sizeof head);
    const size_t rows = size_t(head.stride) * head.height;
    // A 10 by 3 shown part takes 120 bytes, padded to 128, so rows start at 192.
    if (std::memcmp(head.magic, kPixelsMagic, sizeof head.magic) != 0 || bytes.size() < rows_offset(head) + rows
        || head.shown_x + head.shown_width > head.width || head.shown_y + head.shown_height > head.height)
        throw std::out_of_range("embedded pixels of " + std::string(name) + " are not in the expected form");
    Pixels p { int(head.width), int(head.height), int(head.stride), bytes.data() + rows_offset(head),
        int(head.opaque_first), int(head.opaque_last) };
    // Otherwise shown stays null, which callers test.
    if (head.shown_width > 0 && head.shown_height > 0) {
        p.shown = bytes.data() + sizeof head;
        p.shown_x = int(head.shown_x), p.shown_y = int(head.shown_y);
        p.shown_width = int(head.shown_width), p.shown_height = int(head.shown_height);
    }
    return p;
}

}
