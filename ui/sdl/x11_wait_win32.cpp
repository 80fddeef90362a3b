// Windows: SDL's own wait serves; there is no X connection to sleep on.
#include "ui/sdl/x11_wait.h"

namespace ui::sdl {

Waker::Waker() = default;
Waker::~Waker() = default;
void Waker::wake() const { }
void Waker::drain() const { }
void Waker::catch_quit_signals() { }
bool Waker::take_quit_signal() { return false; }

std::unique_ptr<X11Wait> X11Wait::of(SDL_Window*, const Waker&) { return nullptr; }
X11Wait::~X11Wait() = default;
bool X11Wait::queued(bool) const { return false; }
X11Wait::Woke X11Wait::sleep(int) { return Woke::Timeout; }

}
