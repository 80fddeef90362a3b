// Writes a C++ source that holds the given files, looked up by file name:
//   skl_embed OUT.cpp FILE... [--pixels PNG...] [--shown NAME WxH]...
// Files go in as they are; each PNG after --pixels goes in once more, decoded
// to premultiplied ARGB32 rows under its name plus ".argb", so that the
// program draws it with no decoding at all. --shown stores the part of the
// picture NAME that a centred WxH box shows once more before its rows, so
// that a window of that size touches only the pages of what it shows. The bytes are pulled in by the
// assembler (.incbin), which keeps the source small and quick to compile.
#include "content/pixels_format.h"

#include <cairo.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Input {
    std::string name; // what the program looks it up by
    std::string path; // what the assembler reads
    size_t size;
};

// The longest run of wholly opaque rows, [first, last).
void opaque_rows(cairo_surface_t* s, uint32_t& first, uint32_t& last)
{
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    first = last = 0;
    int start = -1;
    for (int y = 0; y <= h; ++y) {
        bool opaque = y < h;
        for (int x = 0; opaque && x < w; ++x)
            opaque = (reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * stride)[x] >> 24) == 0xFF;
        if (opaque && start < 0)
            start = y;
        if (!opaque && start >= 0) {
            if (uint32_t(y - start) > last - first)
                first = uint32_t(start), last = uint32_t(y);
            start = -1;
        }
    }
}

struct Size {
    int width = 0, height = 0;
};

// Where a picture centred in a box lands: half a pixel rounds to even, as the
// program places it.
int centred(int box, int picture)
{
    std::fesetround(FE_TONEAREST);
    return int(std::nearbyint((box - picture) / 2.0));
}

// Decodes `png` and writes its pixels, after the header, to `out`; then the
// part a `shown` box shows, when the picture is larger both ways.
bool write_pixels(const std::string& png, const std::string& out, Size shown)
{
    cairo_surface_t* decoded = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "skl_embed: cannot decode %s\n", png.c_str());
        cairo_surface_destroy(decoded);
        return false;
    }
    const int w = cairo_image_surface_get_width(decoded), h = cairo_image_surface_get_height(decoded);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, decoded, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(decoded);
    cairo_surface_flush(argb);

    content::PixelsHeader head {};
    std::memcpy(head.magic, content::kPixelsMagic, sizeof head.magic);
    head.width = uint32_t(w);
    head.height = uint32_t(h);
    head.stride = uint32_t(cairo_image_surface_get_stride(argb));
    opaque_rows(argb, head.opaque_first, head.opaque_last);
    if (shown.width > 0 && shown.height > 0 && shown.width < w && shown.height < h) {
        head.shown_x = uint32_t(-centred(shown.width, w));
        head.shown_y = uint32_t(-centred(shown.height, h));
        head.shown_width = uint32_t(shown.width);
        head.shown_height = uint32_t(shown.height);
    }
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char*>(&head), sizeof head);
    const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(argb));
    for (uint32_t y = 0; y < head.shown_height; ++y)
        o.write(data + size_t(head.shown_y + y) * head.stride + head.shown_x * 4, std::streamsize(head.shown_width) * 4);
    const std::string pad(content::rows_offset(head) - sizeof head - size_t(head.shown_width) * 4 * head.shown_height, '\0');
    o.write(pad.data(), std::streamsize(pad.size()));
    o.write(data, std::streamsize(head.stride) * h);
    cairo_surface_destroy(argb);
    return bool(o);
}

std::string escaped(const std::string& s)
{
    std::string q;
    for (char c : s) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q;
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: skl_embed OUT.cpp FILE... [--pixels PNG...] [--shown NAME WxH]...\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out_path = fs::absolute(argv[1]);
    const fs::path pixel_dir = out_path.parent_path() / "pixels";
    fs::create_directories(pixel_dir);
    std::vector<Input> inputs;
    std::vector<Input> fallbacks;
    std::map<std::string, Size> shown;
    for (int i = 2; i + 2 < argc; ++i)
        if (std::string(argv[i]) == "--shown") {
            Size s;
            if (std::sscanf(argv[i + 2], "%dx%d", &s.width, &s.height) != 2) {
                std::fprintf(stderr, "skl_embed: --shown wants NAME WxH\n");
                return 2;
            }
            shown[argv[i + 1]] = s;
        }
    bool pixels = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pixels") {
            pixels = true;
            continue;
        }
        if (arg == "--shown") {
            i += 2;
            continue;
        }
        const fs::path path = fs::absolute(arg);
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (ec) {
            std::fprintf(stderr, "skl_embed: cannot read %s\n", arg.c_str());
            return 1;
        }
        const std::string name = path.filename().string();
        // A picture's PNG is only the fallback of its pixels: those go
        // together, and the PNGs after everything else, so that the pages
        // read around a picture's first touch hold pixels, not PNGs.
        (pixels ? fallbacks : inputs).push_back({ name, path.string(), size_t(size) });
        if (pixels) {
            const fs::path raw = pixel_dir / (name + ".argb");
            if (!write_pixels(path.string(), raw.string(), shown.count(name) ? shown[name] : Size {}))
                return 1;
            inputs.push_back({ name + ".argb", raw.string(), size_t(fs::file_size(raw)) });
        }
    }

    inputs.insert(inputs.end(), fallbacks.begin(), fallbacks.end());

    std::string out = "// Generated by skl_embed; do not edit.\n#include \"content/content.h\"\n\n";
    // 64-byte alignment suits cairo's rows and pixman's vector loads; the
    // zero after each file ends a text.
    // ELF hides the symbols and goes back to the previous section; PE (the
    // Windows build) has neither and keeps read-only data in .rdata.
    out += "#ifdef _WIN32\n#define SKL_SECTION \".section .rdata$skl_content,\\\"dr\\\"\\n\"\n"
           "#define SKL_HIDE(s) \"\"\n#define SKL_END \".text\\n\"\n#else\n"
           "#define SKL_SECTION \".section .rodata.skl_content,\\\"a\\\"\\n\"\n"
           "#define SKL_HIDE(s) \".hidden \" s \"\\n\"\n#define SKL_END \".previous\\n\"\n#endif\n\n";
    out += "__asm__(SKL_SECTION\n";
    for (size_t i = 0; i < inputs.size(); ++i)
        out += "        \".balign 64\\n.globl skl_content_" + std::to_string(i) + "\\n\" SKL_HIDE(\"skl_content_" + std::to_string(i)
            + "\") \"skl_content_" + std::to_string(i) + ":\\n.incbin \\\"" + escaped(escaped(inputs[i].path))
            + "\\\"\\n.byte 0\\n\"\n";
    out += "        SKL_END);\n\nextern \"C\" {\n";
    for (size_t i = 0; i < inputs.size(); ++i)
        out += "extern const unsigned char skl_content_" + std::to_string(i) + "[];\n";
    out += "}\n\nnamespace content {\nconst std::vector<Entry>& entries()\n{\n    static const std::vector<Entry> all {\n";
    for (size_t i = 0; i < inputs.size(); ++i)
        out += "        { \"" + inputs[i].name + "\", { skl_content_" + std::to_string(i) + ", " + std::to_string(inputs[i].size)
            + " } },\n";
    out += "    };\n    return all;\n}\n}\n";
    std::ofstream o(out_path, std::ios::binary);
    o << out;
    return o ? 0 : 1;
}
