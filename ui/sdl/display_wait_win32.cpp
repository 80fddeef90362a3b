// Windows: SDL's own wait serves; there is no display connection to sleep on.
#include "ui/sdl/display_wait.h"

namespace ui::sdl {

Waker::Waker() = default;
Waker::~Waker() = default;
void Waker::wake() const { }
void Waker::drain() const { }
void Waker::catch_quit_signals() { }
bool Waker::take_quit_signal() { return false; }

std::unique_ptr<DisplayWait> DisplayWait::of(SDL_Window*, const Waker&) { return nullptr; }

}
