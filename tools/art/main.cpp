// Placeholder pictures of the right sizes until the real art lands.
#include <cairo.h>
#include <string>

static void plain(const std::string& dir, const char* name, int w, int h, double r, double g, double b)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, (dir + "/" + name).c_str());
    cairo_surface_destroy(s);
}

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".";
    plain(dir, "bg.png", 949, 716, 0.5, 0.7, 1.0);
    plain(dir, "monkeyA.png", 133, 110, 1, 0, 0);
    plain(dir, "monkeyA75.png", 75, 75, 1, 0, 0);
    plain(dir, "monkeyB.png", 133, 98, 0.9, 0, 0);
    plain(dir, "groundA.png", 871, 26, 0.52, 0.73, 0.17);
    plain(dir, "groundB.png", 871, 26, 0.3, 0.43, 0.09);
    return 0;
}
