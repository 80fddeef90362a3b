// The desktop scale on Windows: the monitor's DPI over 96, as Windows sets
// it per monitor in its display settings (125 %, 150 %, 200 %).
#pragma once

namespace ui::sdl {

// The primary monitor's scale, within [1, kMaxDesktopScale]; the process
// is DPI-aware per monitor, so SDL reports the real DPI. Needs SDL's video.
float windows_desktop_scale();

}
