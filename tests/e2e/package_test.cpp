// The installed program: `cmake --install` of this build into a private
// prefix, and the Debian package that cpack makes from it, unpacked and
// started on a private X server. The desktop entry, the icons, the metainfo
// and the running window have to agree on the names the desktop matches
// them by.
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kAppId = "org.example.Skitterlark";
constexpr const char* kProgram = "skitterlark";
constexpr int kIconSizes[] = { 16, 32, 48, 64, 128, 256 };

struct Ran {
    int code = -1; // 128 + the signal for a death by signal, -1 if it never ran
    std::string output; // stdout and stderr together
};

// Runs `argv` in `cwd`, waiting at most `timeout`; a run past it is killed.
Ran run(const std::vector<std::string>& argv, const fs::path& cwd, std::chrono::milliseconds timeout = 300s)
{
    const fs::path log = cwd / ("." + fs::path(argv.front()).filename().string() + ".log");
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    Ran ran;
    if (pid < 0)
        return ran;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(log, std::ios::binary);
    ran.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(log);
    return ran;
}

std::optional<fs::path> on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path p = fs::path(dir) / name;
        if (!dir.empty() && access(p.c_str(), X_OK) == 0)
            return p;
    }
    return std::nullopt;
}

// A value from the build's CMakeCache.txt ("NAME:TYPE=value").
std::string cache_value(const fs::path& build, const std::string& name)
{
    std::ifstream in(build / "CMakeCache.txt");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0)
            return line.substr(line.find('=') + 1);
    return {};
}

std::string read_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The keys of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> desktop_entry(const fs::path& p)
{
    std::map<std::string, std::string> keys;
    std::istringstream in(read_text(p));
    bool in_group = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("["))
            in_group = line == "[Desktop Entry]";
        else if (const size_t eq = line.find('='); in_group && eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// The text between the first <tag...> and </tag> of an XML file.
std::string xml_element(const std::string& xml, const std::string& tag)
{
    const size_t open = xml.find("<" + tag);
    const size_t start = open == std::string::npos ? open : xml.find('>', open);
    const size_t end = start == std::string::npos ? start : xml.find("</" + tag + ">", start);
    return end == std::string::npos ? std::string() : xml.substr(start + 1, end - start - 1);
}

struct Png {
    cairo_surface_t* s;
    explicit Png(const fs::path& p) : s(cairo_image_surface_create_from_png(p.c_str())) { }
    ~Png() { cairo_surface_destroy(s); }
    bool ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(s); }
    int height() const { return cairo_image_surface_get_height(s); }
};

// The files an install puts under its prefix, relative to it.
std::vector<std::string> installed_files()
{
    std::vector<std::string> files { std::string("bin/") + kProgram,
        std::string("share/applications/") + kAppId + ".desktop",
        std::string("share/metainfo/") + kAppId + ".metainfo.xml" };
    for (int size : kIconSizes)
        files.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" + kAppId + ".png");
    return files;
}

// Everything that has to agree in an installed tree: the icons have their
// sizes and the entry's icon name, the entry starts the installed program
// and names its window class, the metainfo launches the entry.
void expect_consistent_tree(const fs::path& prefix)
{
    for (const std::string& f : installed_files())
        EXPECT_TRUE(fs::is_regular_file(prefix / f)) << f << " is missing";
    EXPECT_EQ(access((prefix / "bin" / kProgram).c_str(), X_OK), 0) << "the program is not executable";
    for (int size : kIconSizes) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        Png icon(prefix / "share/icons/hicolor" / dir / "apps" / (std::string(kAppId) + ".png"));
        ASSERT_TRUE(icon.ok()) << dir;
        EXPECT_EQ(icon.width(), size) << dir;
        EXPECT_EQ(icon.height(), size) << dir;
    }
    auto entry = desktop_entry(prefix / "share/applications" / (std::string(kAppId) + ".desktop"));
    EXPECT_EQ(entry["Type"], "Application");
    EXPECT_EQ(entry["Exec"].substr(0, entry["Exec"].find(' ')), kProgram);
    EXPECT_EQ(entry["Icon"], kAppId);
    EXPECT_EQ(entry["StartupWMClass"], kProgram);
    EXPECT_NE(entry["Categories"].find("Game;"), std::string::npos) << entry["Categories"];
    const std::string meta = read_text(prefix / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml"));
    EXPECT_EQ(xml_element(meta, "id"), kAppId);
    EXPECT_EQ(xml_element(meta, "launchable"), std::string(kAppId) + ".desktop");
    EXPECT_EQ(xml_element(meta, "binary"), kProgram);
}

class Package : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_build = fs::path(SKL_BINARY).parent_path();
        ASSERT_TRUE(fs::exists(m_build / "CMakeCache.txt")) << "no build folder around " << SKL_BINARY;
        m_dir = fs::temp_directory_path() / ("skl-package-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // A program the build used, else the one on PATH; empty when neither.
    std::string build_tool(const std::string& cache_name, const std::string& name) const
    {
        const std::string cached = cache_value(m_build, cache_name);
        if (!cached.empty() && access(cached.c_str(), X_OK) == 0)
            return cached;
        const auto found = on_path(name);
        return found ? found->string() : std::string();
    }

    fs::path m_build;
    fs::path m_dir;
};

TEST_F(Package, InstallPutsTheProgramTheEntryTheIconsAndTheMetainfoUnderThePrefix)
{
    const std::string cmake = build_tool("CMAKE_COMMAND", "cmake");
    ASSERT_FALSE(cmake.empty());
    const fs::path prefix = m_dir / "prefix";
    const Ran install = run({ cmake, "--install", m_build.string(), "--prefix", prefix.string() }, m_dir);
    ASSERT_EQ(install.code, 0) << install.output;
    expect_consistent_tree(prefix);

    const fs::path desktop = prefix / "share/applications" / (std::string(kAppId) + ".desktop");
    if (const auto validate = on_path("desktop-file-validate")) {
        const Ran checked = run({ validate->string(), desktop.string() }, m_dir);
        EXPECT_EQ(checked.code, 0) << checked.output;
        EXPECT_EQ(checked.output, "") << "desktop-file-validate has remarks";
    } else {
        std::printf("[package] desktop-file-validate not found (desktop-file-utils): entry not validated\n");
    }
    const fs::path meta = prefix / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml");
    if (const auto appstream = on_path("appstreamcli")) {
        const Ran checked = run({ appstream->string(), "validate", "--no-net", meta.string() }, m_dir);
        EXPECT_EQ(checked.code, 0) << checked.output;
    } else {
        std::printf("[package] appstreamcli not found (appstream): metainfo not validated\n");
    }
}

// The 64 x 64 icon the window shows, from _NET_WM_ICON: width, height, then
// one non-premultiplied ARGB value per pixel.
std::vector<unsigned long> window_icon(Display* d, e2e::XWindow w)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom icon = XInternAtom(d, "_NET_WM_ICON", False);
    if (XGetWindowProperty(d, w, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success
        || !data)
        return {};
    // Format 32 comes as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    std::vector<unsigned long> result(values, values + count);
    XFree(data);
    return result;
}

// Pixels of the window icon that differ from the PNG by more than rounding.
int icon_mismatches(const std::vector<unsigned long>& icon, const Png& png)
{
    const int w = png.width();
    const int h = png.height();
    if (icon.size() < 2 || icon[0] != unsigned(w) || icon[1] != unsigned(h) || icon.size() < 2 + size_t(w) * h)
        return -1;
    cairo_surface_flush(png.s);
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t premultiplied = e2e::pixel_at(png.s, x, y);
            const uint32_t shown = uint32_t(icon[2 + size_t(y) * w + x]);
            const int a = int(premultiplied >> 24);
            if (int(shown >> 24) != a) {
                ++bad;
                continue;
            }
            for (int shift = 0; a > 0 && shift < 24; shift += 8) {
                const int c = int(premultiplied >> shift & 0xFF);
                const int straight = (c * 255 + a / 2) / a;
                if (std::abs(int(shown >> shift & 0xFF) - straight) > 1) {
                    ++bad;
                    break;
                }
            }
        }
    return bad;
}

TEST_F(Package, DebianPackageUnpacksToTheInstalledTreeAndItsProgramRuns)
{
    const std::string cpack = build_tool("CMAKE_CPACK_COMMAND", "cpack");
    const auto dpkg_deb = on_path("dpkg-deb");
    if (cpack.empty() || !dpkg_deb)
        GTEST_SKIP() << "cpack or dpkg-deb is not installed";

    // The package from this build's own CPack settings, made outside it.
    const fs::path out = m_dir / "package";
    fs::create_directories(out);
    const Ran made = run({ cpack, "-G", "DEB", "--config", (m_build / "CPackConfig.cmake").string(), "-B", out.string() }, out);
    ASSERT_EQ(made.code, 0) << made.output;
    fs::path deb;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".deb")
            deb = e.path();
    ASSERT_FALSE(deb.empty()) << made.output;

    const Ran info = run({ dpkg_deb->string(), "-I", deb.string() }, m_dir);
    ASSERT_EQ(info.code, 0) << info.output;
    EXPECT_NE(info.output.find(std::string(" Package: ") + kProgram + "\n"), std::string::npos) << info.output;
    const Ran depends = run({ dpkg_deb->string(), "-f", deb.string(), "Depends" }, m_dir);
    // The libraries the program links, GL and EGL (SDL opens them itself),
    // the font and the window frames on Wayland.
    for (const char* needed : { "libsdl2-2.0-0", "libcairo2", "libpangocairo-1.0-0", "libgl1", "libegl1",
             "fonts-dejavu-core", "libdecor-0-plugin-1-cairo" })
        EXPECT_NE(depends.output.find(needed), std::string::npos) << needed << " missing from: " << depends.output;
    if (const auto dpkg = on_path("dpkg")) {
        const Ran arch = run({ dpkg->string(), "--print-architecture" }, m_dir);
        const Ran field = run({ dpkg_deb->string(), "-f", deb.string(), "Architecture" }, m_dir);
        EXPECT_EQ(field.output, arch.output);
    }

    const Ran listing = run({ dpkg_deb->string(), "-c", deb.string() }, m_dir);
    ASSERT_EQ(listing.code, 0) << listing.output;
    for (const std::string& f : installed_files())
        EXPECT_NE(listing.output.find(" ./usr/" + f + "\n"), std::string::npos) << f << " is not in the package";

    const fs::path root = m_dir / "root";
    const Ran unpacked = run({ dpkg_deb->string(), "-x", deb.string(), root.string() }, m_dir);
    ASSERT_EQ(unpacked.code, 0) << unpacked.output;
    expect_consistent_tree(root / "usr");

    // The unpacked program on a private display: its menu maps, with the
    // window class the entry names and the 64 px icon, and closing it ends it.
    e2e::Xvfb x;
    const fs::path home = m_dir / "home";
    fs::create_directories(home / "Documents");
    e2e::ChildProcess program = x.spawn({ (root / "usr/bin" / kProgram).string() },
        { { "HOME", home.string() }, { "XDG_CONFIG_HOME", (home / ".config").string() }, { "SDL_VIDEODRIVER", "x11" } });
    const e2e::XWindow menu = x.wait_for_window("Skitterlark");
    ASSERT_NE(menu, 0u) << "the unpacked program showed no window";
    EXPECT_TRUE(x.viewable(menu));
    const auto entry = desktop_entry(root / "usr/share/applications" / (std::string(kAppId) + ".desktop"));
    EXPECT_EQ(x.wm_class(menu), std::make_pair(std::string(kProgram), entry.at("StartupWMClass")));
    Png icon64(root / "usr/share/icons/hicolor/64x64/apps" / (std::string(kAppId) + ".png"));
    ASSERT_TRUE(icon64.ok());
    EXPECT_EQ(icon_mismatches(window_icon(x.display(), menu), icon64), 0) << "the window's icon is not the 64 px icon";

    x.request_close(menu);
    EXPECT_EQ(program.wait_exit(), std::optional<int>(0));
}

}
