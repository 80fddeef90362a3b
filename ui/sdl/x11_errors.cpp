// X11 error filtering; kept apart because Xlib's headers define macros
// (None, Status) that clash with the toolkit's names.
#include "ui/sdl/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace ui::sdl {

namespace {

XErrorHandler g_previous = nullptr;

int filter(Display* display, XErrorEvent* e)
{
    if (e->error_code == BadWindow && e->request_code == X_SendEvent)
        return 0;
    return g_previous ? g_previous(display, e) : 0;
}

}

void ignore_late_wakeup_errors()
{
    if (!g_previous)
        g_previous = XSetErrorHandler(filter);
}

}
