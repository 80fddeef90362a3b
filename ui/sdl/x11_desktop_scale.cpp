// The desktop scale as the X server that DISPLAY names tells it: GDK_SCALE,
// else Xft.dpi from the first screen's resources, read over a short xcb
// connection of its own (only as much as is parsed crosses the wire).
#include "ui/sdl/desktop_scale.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace ui::sdl {

float x11_desktop_scale()
{
    const char* gdk = std::getenv("GDK_SCALE");
    if (gdk_scale(gdk))
        return desktop_scale(gdk, {});
    int screen = 0;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(xcb_connect(nullptr, &screen), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return 1;
    // Xlib and GTK read it from the first screen's root, whichever is ours.
    const xcb_screen_t* first = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    if (!first)
        return 1;
    // One byte more than is read, so that a longer property shows as cut.
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection.get(), 0, first->root,
        XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, uint32_t(kMaxResourceBytes / 4 + 1));
    std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> reply(
        xcb_get_property_reply(connection.get(), cookie, nullptr), &std::free);
    if (!reply || reply->format != 8)
        return 1;
    const std::string_view resources(static_cast<const char*>(xcb_get_property_value(reply.get())),
        size_t(std::max(0, xcb_get_property_value_length(reply.get()))));
    return desktop_scale(nullptr, resources);
}

}
