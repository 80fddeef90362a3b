// The layout of an embedded picture in pixels: this header, then `height`
// rows of `stride` bytes of premultiplied ARGB32 in the machine's byte order,
// as cairo holds them. Shared by the embedder and the program.
#pragma once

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
    // The part a window of the usual size shows, stored once more after the
    // rows at (shown_x, shown_y), shown_width * 4 bytes a row; 0 wide: none.
    uint32_t shown_x;
    uint32_t shown_y;
    uint32_t shown_width;
    uint32_t shown_height;
    uint32_t reserved[5]; // pads the header to 64 bytes, so the rows stay aligned
};

static_assert(sizeof(PixelsHeader) == 64);

}
