// Windows: no X server, so no late X errors and no other client destroying
// our windows behind SDL's back; every answer is "nothing to do".
#include "ui/sdl/x11_errors.h"

namespace ui::sdl {

void ignore_late_wakeup_errors() { }
void report_outside_destruction() { }
void track_window(SDL_Window*) { }
void forget_window(SDL_Window*) { }
bool window_gone(SDL_Window*) { return false; }
bool larger_on_server(SDL_Window*, int, int) { return false; }
void prepare_gone_window_for_destruction(SDL_Window*) { }

// GL's set-up reports its failures through SDL on Windows.
XErrorTrap::XErrorTrap() = default;
XErrorTrap::~XErrorTrap() = default;
std::optional<std::string> XErrorTrap::first_error(SDL_Window*) { return std::nullopt; }

}
