// content/: what it may include is in README.md here.
//
// Lookup of the embedded files by name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace content {

struct Entry {
    std::string_view name;
    std::span<const uint8_t> bytes;
};

const std::vector<Entry>& entries();

// The bytes of the file of that name; throws std::out_of_range when absent.
std::span<const uint8_t> find(std::string_view name);
std::string_view text(std::string_view name);

// A picture embedded as premultiplied ARGB32 rows, ready to draw as it is.
struct Pixels {
    int width = 0;
    int height = 0;
    int stride = 0;
    const uint8_t* data = nullptr; // height rows of stride bytes
    // The longest run of wholly opaque rows, [opaque_first, opaque_last).
    int opaque_first = 0;
    int opaque_last = 0;
    // The part a window of the usual size shows, stored apart: `shown_width`
    // * 4 bytes a row from `shown`, at (shown_x, shown_y); none when 0 wide.
    const uint8_t* shown = nullptr;
    int shown_x = 0, shown_y = 0, shown_width = 0, shown_height = 0;
};

// The pixels of the picture embedded as `name` ("bg.png"); throws
// std::out_of_range when it is not embedded as pixels.
Pixels pixels(std::string_view name);

}
