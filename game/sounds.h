// The game's sounds and the names the screens ask for them by.
#pragma once

#include "ui/platform/audio.h"

#include <memory>

namespace game {

// A press that lifts the monkey, a point scored, contact with a pipe, the
// ground ending the game, and the click that starts play.
inline constexpr const char* kFlapSound = "flap";
inline constexpr const char* kPointSound = "point";
inline constexpr const char* kHitSound = "hit";
inline constexpr const char* kFallSound = "fall";
inline constexpr const char* kStartSound = "start";

// The embedded sounds, read on first use and shared for the whole program;
// their samples stay in the embedded bytes.
std::shared_ptr<const ui::SoundBank> embedded_sounds();

}
