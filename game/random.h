// The uniform generator behind the pipe placements. One process-wide source,
// seeded once at start-up from the clock; tests put a scripted one in its place.
#pragma once

namespace game {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniform draw in [0, 1).
    virtual double Random() = 0;
};

// Creates the clock-seeded source unless one is already there. The program
// entry calls it before anything else; later calls do nothing.
void InitRandom();

// The current source (the clock-seeded one, made on first use if needed).
RandomSource& CurrentRandom();

// Replaces the current source and returns the previous one; nullptr goes
// back to the clock-seeded source. The caller keeps ownership.
RandomSource* SetRandomSource(RandomSource* source);

inline double Random() { return CurrentRandom().Random(); }

}
