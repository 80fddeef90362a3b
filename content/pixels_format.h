// The layout of an embedded picture in pixels: this header, the part a
// window of the usual size shows (when there is one), then, from the next
// 64-byte boundary, `height` rows of `stride` bytes of premultiplied ARGB32
// in the machine's byte order, as cairo holds them. Shared by the embedder
// and the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace content {

inline constexpr char kPixelsMagic[8] = { 'S', 'K', 'L', 'A', 'R', 'G', 'B', '1' };

struct PixelsHeader {
    char magic[8];
    uint32_t width;
    uint32_t height;
    uint32_t stride;
    // The longest run of wholly opaque rows, [opaque_first, opaque_last).
    uint32_t opaque_first;
    uint32_t opaque_last;
    // The part a window of the usual size shows, stored once more before the
    // rows at (shown_x, shown_y), shown_width * 4 bytes a row; 0 wide: none.
    // It lies right after the header so that reading the header touches
    // pages that are drawn anyway.
    uint32_t shown_x;
    uint32_t shown_y;
    uint32_t shown_width;
    uint32_t shown_height;
    uint32_t reserved[5]; // pads the header to 64 bytes, so the rows stay aligned
};

static_assert(sizeof(PixelsHeader) == 64);

// Where the rows start, from the start of the header.
inline constexpr size_t rows_offset(const PixelsHeader& h)
{
    const size_t shown = size_t(h.shown_width) * 4 * h.shown_height;
    return sizeof(PixelsHeader) + (shown + 63) / 64 * 64;
}

}
