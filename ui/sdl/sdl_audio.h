// The sound output of the SDL backend. Names no SDL type.
#pragma once

#include "ui/platform/audio.h"

#include <memory>

namespace ui::sdl {

// Opens the default device for `bank` on a thread of its own, starting
// SDL's audio subsystem there: the output is silent until the device plays,
// and silent for good when there is none or it fails (the subsystem is then
// shut again). Null only when no thread can be started.
std::unique_ptr<SoundOutput> open_sound(std::shared_ptr<const SoundBank> bank);

// No device thread runs: every output dropped has closed its device.
bool sound_settled();

// Before SDL shuts down: waits a moment for dropped outputs to close their
// devices, then stops every device thread from calling SDL again. True when
// all had ended, so that SDL may shut its audio down; false when one is
// still blocked inside SDL, which must then be left alone.
bool end_sound_for_shutdown();
// A platform started again may open sound again.
void allow_sound_again();

}
