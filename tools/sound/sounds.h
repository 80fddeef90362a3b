// The game's sounds, by name, with the peak level each is mixed to.
#pragma once

#include "synth.h"

#include <string>
#include <vector>

namespace sound {

struct Recipe {
    std::string name;
    double peak; // of full scale
    Samples (*make)();
};

std::vector<Recipe> recipes();

}
