// The real program on machines that fail it underneath: a GL library whose
// driver cannot load, and a sound device whose open never returns.
#include "e2e/e2e_app.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <map>
#include <string>

namespace {

using e2e::GameTest;
using e2e::Point;
using e2e::XWindow;

using HostileMachineE2e = GameTest;

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Mesa finds no driver (a machine without libgl1-mesa-dri): libGL falls back
// on indirect GLX, which the server refuses with an X error.
TEST_F(HostileMachineE2e, WithoutAGlDriverThe3dScreenPlaysInSoftwareAndSaysWhyOnce)
{
    struct Case {
        const char* name;
        std::string drivers;
    };
    const Case cases[] = { { "no such folder", "/nonexistent" }, { "an empty dri folder", "" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        std::string drivers = c.drivers;
        if (drivers.empty()) {
            drivers = (app().home() / "dri").string();
            std::filesystem::create_directories(drivers);
        }
        app().capture_stderr();
        ASSERT_TRUE(start(1, { { "LIBGL_DRIVERS_PATH", drivers } }));
        // Twice: the second showing finds the fallback already taken.
        for (int showing = 0; showing < 2; ++showing) {
            XWindow game = 0;
            ASSERT_TRUE(open(kPlay3d, &game));
            EXPECT_TRUE(begin_play(game));
            ASSERT_TRUE(app().process().running());
            x().request_close(game);
            ASSERT_TRUE(back_at_menu());
        }
        EXPECT_EQ(count_of(app().stderr_text(), "skitterlark: no OpenGL for the 3D view"), 1u) << app().stderr_text();
        EXPECT_TRUE(quit());
    }
}

// A unix socket that takes connections and never answers: a sound server
// that hangs. Closed when dropped.
class SilentServer {
public:
    explicit SilentServer(const std::filesystem::path& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_fd, 8) == 0;
    }
    ~SilentServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// A sound device that never answers: the game window answers all the same,
// plays silently, and closing the menu ends the program.
TEST_F(HostileMachineE2e, ASoundDeviceThatNeverAnswersLeavesTheGamePlayingSilentlyAndTheProgramEnds)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
    };
    for (int c = 0; c < 2; ++c) {
        renew();
        // SDL's disk driver opens its file as the device opens; a fifo
        // nobody reads blocks that open.
        const std::filesystem::path fifo = app().home() / "sound.fifo";
        // SDL's PulseAudio driver waits for the server as the subsystem starts.
        const std::filesystem::path socket = app().home() / "pulse.socket";
        const Case cases[] = {
            { "a fifo nobody reads", { { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", fifo.string() } } },
            { "a sound server that never answers",
                { { "SDL_AUDIODRIVER", "pulseaudio" }, { "PULSE_SERVER", "unix:" + socket.string() } } },
        };
        SCOPED_TRACE(cases[c].name);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        SilentServer server(socket);
        ASSERT_TRUE(server.ok());
        ASSERT_TRUE(start(1, cases[c].env));
        for (Point button : { kPlay2d, kPlay3d }) {
            XWindow game = 0;
            ASSERT_TRUE(open(button, &game));
            ASSERT_TRUE(begin_play(game));
            // In play the monkey falls to the ground: the game goes on.
            EXPECT_TRUE(game_over(game));
            x().request_close(game);
            ASSERT_TRUE(back_at_menu());
        }
        // The device still does not answer; leaving does not wait for it.
        EXPECT_TRUE(quit());
    }
}

}
