// skl_sound OUTDIR: synthesizes the game's sounds into OUTDIR as NAME.wav.
#include "sounds.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: skl_sound OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    double sum = 0;
    bool ok = true;
    for (const sound::Recipe& r : sound::recipes()) {
        sound::Samples s = r.make();
        sound::finish(s, r.peak);
        sum += r.peak;
        const std::string path = dir + "/" + r.name + ".wav";
        if (!sound::write_wav(s, path)) {
            std::fprintf(stderr, "skl_sound: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    // Every sound may play over every other: their peaks together must stay
    // below full scale.
    if (sum > 0.97) {
        std::fprintf(stderr, "skl_sound: the peaks add up to %.2f of full scale; some mix would clip\n", sum);
        ok = false;
    }
    return ok ? 0 : 1;
}
