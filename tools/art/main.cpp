// skl_art OUTDIR: draws the game's pictures and the desktop icons into OUTDIR.
#include "art.h"
#include "canvas.h"

#include <cstdio>
#include <string>

namespace {

// Takes over the surface and destroys it whether or not the write succeeds, so a caller can pass a
// new picture straight in.
bool save(cairo_surface_t* s, const std::string& dir, const std::string& name)
{
    // The status is tested first, so a surface in an error state, such as the invalid one
    // make_monkey returns when its drawing does not fit, never reaches write_png.
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && art::write_png(s, dir + "/" + name);
    cairo_surface_destroy(s);
    if (!ok)
        std::fprintf(stderr, "skl_art: cannot write %s/%s\n", dir.c_str(), name.c_str());
    return ok;
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: skl_art OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = save(art::make_background(), dir, "bg.png");
    // &= still evaluates its right side after a failure, so one run tries every picture.
    ok &= save(art::make_monkey(art::WingPose::Raised), dir, "monkeyA.png");
    ok &= save(art::make_monkey_square(), dir, "monkeyA75.png");
    ok &= save(art::make_monkey(art::WingPose::Folded), dir, "monkeyB.png");
    ok &= save(art::make_ground(art::GroundPhase::A), dir, "groundA.png");
    ok &= save(art::make_ground(art::GroundPhase::B), dir, "groundB.png");
    for (int size : { 16, 32, 48, 64, 128, 256 })
        ok &= save(art::make_icon(size), dir, "icon-" + std::to_string(size) + ".png");
    return ok ? 0 : 1;
}
