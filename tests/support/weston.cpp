#include "support/weston.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace e2e {

namespace {

// The desktop's own colour, where no window is.
constexpr uint32_t kDesktop = 0xff203040;

// No lock screen, no blanking and no animations, which would change what
// the output shows while a test reads it; no panel, no on-screen keyboard.
constexpr const char* kConfig = R"([core]
idle-time=0
require-input=false

[shell]
locking=false
panel-position=none
background-color=0xff203040
animation=none
close-animation=none
startup-animation=none
focus-animation=none

[input-method]
path=
)";

}

Weston::Weston(const Xvfb& x, int width, int height, int scale)
    : m_x(x)
    , m_scale(scale)
{
    char pattern[] = "/tmp/skl-wayland-XXXXXX";
    if (!::mkdtemp(pattern)) // 0700, as a runtime folder must be
        throw std::runtime_error("cannot make a runtime folder for weston");
    m_runtime = pattern;
    m_socket = "skl-weston";
    std::ofstream(m_runtime / "weston.ini") << kConfig;
    m_process.emplace(m_x.spawn({ "weston", "--config=" + (m_runtime / "weston.ini").string(),
                                    "--backend=x11-backend.so", "--use-pixman", "--socket=" + m_socket,
                                    "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                                    "--scale=" + std::to_string(scale),
                                    "--log=" + (m_runtime / "weston.log").string() },
        { { "XDG_RUNTIME_DIR", m_runtime.string() } }));

    const bool up = wait_until([&] {
        if (!m_process->running())
            return true;
        struct stat st;
        if (::stat((m_runtime / m_socket).c_str(), &st) != 0)
            return false;
        m_output = m_x.find_window("Weston Compositor");
        if (!m_output || !m_x.viewable(m_output))
            return false;
        Image shown = screenshot();
        return pixel_at(shown.get(), width * scale / 2, height * scale / 2) == kDesktop;
    });
    if (!up || !m_process->running()) {
        std::ifstream log(m_runtime / "weston.log");
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        throw std::runtime_error("weston did not come up on " + m_x.name() + ":\n" + text);
    }
}

Weston::~Weston()
{
    m_process.reset(); // stops weston by its pid
    std::error_code ignored;
    std::filesystem::remove_all(m_runtime, ignored);
}

std::map<std::string, std::string> Weston::client_env() const
{
    return {
        { "XDG_RUNTIME_DIR", m_runtime.string() },
        { "WAYLAND_DISPLAY", m_socket },
        { "SDL_VIDEODRIVER", "wayland" },
    };
}

Image Weston::screenshot() const { return m_x.screenshot(m_output); }

void Weston::park_pointer() const { m_x.move_pointer(1270, 1010); }

void Weston::pointer_to_corner() const
{
    park_pointer();
    const ScreenRect r = m_x.client_rect(m_output);
    m_x.move_pointer(r.x + r.width - 1, r.y + r.height - 1);
    m_x.sync();
    park_pointer();
}

void Weston::click(int x, int y, int button) const
{
    park_pointer();
    const ScreenRect r = m_x.client_rect(m_output);
    // A move inside after the entry, so that weston picks the surface under
    // the pointer again should it have changed meanwhile.
    m_x.move_pointer(r.x + x + 1, r.y + y);
    m_x.sync();
    m_x.click(r.x + x, r.y + y, button);
}

void WestonSuite::start_desktop(int scale, int width, int height)
{
    try {
        // Room for the output, and for the pointer parked beside it.
        const int w = std::max(1280, width * scale + 300), h = std::max(1024, height * scale + 100);
        s_x = new Xvfb({ "-screen", "0", std::to_string(w) + "x" + std::to_string(h) + "x24" });
        s_weston = new Weston(*s_x, width, height, scale);
    } catch (const std::exception& e) {
        s_error = e.what();
    }
}

void WestonSuite::TearDownTestSuite()
{
    delete s_weston;
    s_weston = nullptr;
    delete s_x;
    s_x = nullptr;
}

}
