// The sound output of the SDL backend. Names no SDL type.
#pragma once

#include "ui/platform/audio.h"

#include <memory>

namespace ui::sdl {

// Starts SDL's audio subsystem and opens the default device for `bank`;
// null, with the subsystem shut again, when there is none or it fails.
std::unique_ptr<SoundOutput> open_sound(std::shared_ptr<const SoundBank> bank);

}
