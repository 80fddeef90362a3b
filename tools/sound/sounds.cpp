// The five sounds of the game. Each is short and soft-edged, and each has a
// peak level of its own: the levels add up to less than full scale, so no
// mix of them, not even all five at once, can clip.
#include "sounds.h"

namespace sound {

namespace {

// A quick upward flutter of air: a breathy band of noise over a short
// rising whistle.
Samples flap()
{
    Samples s = silence(0.09);
    add(s, Noise { .start = 0, .length = 0.085, .low_hz = 700, .high_hz = 3200, .level = 1, .attack = 0.006, .decay = 0.03, .seed = 7 });
    add(s, Tone { .start = 0, .length = 0.075, .from_hz = 380, .to_hz = 720, .level = 0.35, .attack = 0.005, .decay = 0.03, .second = 0.2 });
    return s;
}

// A bright two-note chime, a fourth apart.
Samples point()
{
    Samples s = silence(0.3);
    add(s, Tone { .start = 0, .length = 0.08, .from_hz = 987.8, .to_hz = 987.8, .level = 0.8, .attack = 0.003, .decay = 0.06, .second = 0.25, .third = 0.08 });
    add(s, Tone { .start = 0.065, .length = 0.23, .from_hz = 1318.5, .to_hz = 1318.5, .level = 1, .attack = 0.003, .decay = 0.08, .second = 0.25, .third = 0.08 });
    return s;
}

// A dull, round bonk: a low tone that drops in pitch, with a soft knock at
// its start.
Samples hit()
{
    Samples s = silence(0.22);
    add(s, Tone { .start = 0, .length = 0.22, .from_hz = 230, .to_hz = 70, .level = 1, .attack = 0.002, .decay = 0.07, .second = 0.3 });
    add(s, Noise { .start = 0, .length = 0.03, .low_hz = 150, .high_hz = 1800, .level = 1.4, .attack = 0.001, .decay = 0.01, .seed = 11 });
    return s;
}

// A sliding whistle down, as the monkey drops, with a soft landing.
Samples fall()
{
    Samples s = silence(0.62);
    add(s, Tone { .start = 0, .length = 0.48, .from_hz = 880, .to_hz = 220, .level = 0.7, .attack = 0.02, .decay = 0.6, .second = 0.15, .third = 0.12, .vibrato_depth = 0.3, .vibrato_hz = 9 });
    add(s, Tone { .start = 0.46, .length = 0.16, .from_hz = 140, .to_hz = 60, .level = 1, .attack = 0.002, .decay = 0.05, .second = 0.2 });
    return s;
}

// A rising major arpeggio: off we go.
Samples start()
{
    Samples s = silence(0.32);
    const double notes[] = { 523.25, 659.25, 783.99, 1046.5 };
    for (int i = 0; i < 4; ++i)
        add(s, Tone { .start = 0.05 * i, .length = 0.12, .from_hz = notes[i], .to_hz = notes[i], .level = 1, .attack = 0.003, .decay = 0.07, .second = 0.3, .third = 0.05 });
    return s;
}

}

std::vector<Recipe> recipes()
{
    return {
        { "flap", 0.22, flap },
        { "point", 0.20, point },
        { "hit", 0.24, hit },
        { "fall", 0.18, fall },
        { "start", 0.12, start },
    };
}

}
