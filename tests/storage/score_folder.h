// A fresh temporary folder for the score file, and a way to act in it as an
// ordinary player: root passes every permission check, and CI runs as root.
#pragma once

#include "storage/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace skl_test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void put(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline mode_t mode_of(const fs::path& path)
{
    struct stat info{};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The user the permission cases run as: ourselves, or "nobody" under root.
constexpr uid_t kNobody = 65534;
inline bool running_as_root() { return ::geteuid() == 0; }
inline uid_t player_uid() { return running_as_root() ? kNobody : ::geteuid(); }
inline gid_t player_gid() { return running_as_root() ? kNobody : ::getegid(); }

// Exit codes of a player child besides 0 (body held) and 1 (it did not).
constexpr int kCannotDrop = 90;
constexpr int kCannotReach = 91;

class ScoreFolder : public testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = (fs::temp_directory_path() / "skl-best-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_folder = folder;
        m_path = (m_folder / "Scores.dat").string();
    }

    void TearDown() override
    {
        storage::detail::file_hooks() = {};
        if (m_folder.empty())
            return;
        fs::permissions(m_folder, fs::perms::owner_all);
        fs::remove_all(m_folder);
    }

    std::vector<std::string> folder_names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Makes the folder and everything in it the player's.
    void give_to_player() const
    {
        if (!running_as_root())
            return;
        ASSERT_EQ(::lchown(m_folder.c_str(), player_uid(), player_gid()), 0);
        for (const auto& entry : fs::recursive_directory_iterator(m_folder))
            ASSERT_EQ(::lchown(entry.path().c_str(), player_uid(), player_gid()), 0) << entry.path();
    }

    // A path in the folder as the player's child reaches it.
    std::string player_path(const fs::path& path) const
    {
        return path.lexically_relative(m_folder.parent_path()).string();
    }

    // Runs `body` as the player in a child process and returns its exit
    // code: 0 when `body` held. Checks of the files belong in the parent.
    int as_player(const std::function<bool()>& body) const
    {
        pid_t child = ::fork();
        if (child == 0) {
            // A machine may close a parent of the temporary folder to others
            // (a chroot whose root is 0700): the player starts next to the
            // folder and names its files from there, see player_path.
            if (::chdir(m_folder.parent_path().c_str()) != 0)
                ::_exit(kCannotReach);
            if (running_as_root()
                && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(kCannotDrop);
            if (::access(player_path(m_folder).c_str(), X_OK) != 0)
                ::_exit(kCannotReach);
            ::_exit(body() ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    fs::path m_folder;
    std::string m_path;
};

} // namespace skl_test
