// Keeps a harmless X error from ending the program at shutdown.
#pragma once

namespace ui::sdl {

// SDL wakes its event wait by sending a message to one of our windows; when
// the program closes and destroys its windows at that moment, the server
// answers with BadWindow, which Xlib's default handler turns into exit(1).
// Installs a handler that drops exactly that error and passes every other
// one to the previous handler. Call before SDL_Init, which keeps the handler
// it finds and puts it back at shutdown.
void ignore_late_wakeup_errors();

}
