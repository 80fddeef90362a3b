// The score file where permissions decide, acted on by an ordinary player
// (a child process, "nobody" when the suite runs as root).
#include "score_folder.h"
#include "storage/best_score.h"

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace {

using namespace skl_test;
using storage::ReadBestScore;
using storage::WriteBestScore;

// The comment line vanishes in any save, so these bytes survive only if the file was not rewritten
// at all.
constexpr const char* kHandEdited = "; my scores\r\n[Settings]\r\nBest=20\r\n";
constexpr const char* kBest40 = "[Settings]\r\nBest=40\r\n\r\n";

class ScorePermissions : public ScoreFolder { };

TEST_F(ScorePermissions, AFileWithoutReadPermissionFailsTheReadAndIsNeverOverwritten)
{
    put(m_path, kHandEdited);
    give_to_player();
    // The permissions go last, after the file is written and handed over. Under root the parent
    // could still read it, which is why the attempts run in a child.
    fs::permissions(m_path, fs::perms::none);
    EXPECT_EQ(as_player([&] { return ReadBestScore(player_path(m_path)) == std::nullopt; }), 0) << "the read fails";
    // The body returns true whatever the write did, so exit code 0 only shows that the child got
    // into the folder and finished; the effect is checked from here.
    EXPECT_EQ(as_player([&] { WriteBestScore(player_path(m_path), 99); return true; }), 0);
    EXPECT_EQ(mode_of(m_path), 0u);
    // Without root the parent is the player and can't read the file either, so it gets read
    // permission back, once the mode has been checked.
    fs::permissions(m_path, fs::perms::owner_read);
    EXPECT_EQ(slurp(m_path), kHandEdited);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"});
}

// A save needs the file's own write permission; the folder's is needed only
// for the atomic replacement, and without it the file is written in place.
TEST_F(ScorePermissions, WhatThePlayerMayWriteDecidesWhetherANewBestIsStored)
{
    struct Case {
        const char* name;
        mode_t folder;
        std::optional<mode_t> file; // nothing: no file yet
        bool stored;
    };
    // Mode 0604 is one a newly made file is unlikely to get by itself, so finding it afterwards
    // shows it was carried over. A folder at 0500 can be entered and listed but takes no new
    // files.
    const Case cases[] = {
        {"writable file, writable folder", 0700, 0604, true},
        {"read-only file, writable folder", 0700, 0444, false},
        {"writable file, read-only folder", 0500, 0604, true},
        {"read-only file, read-only folder", 0500, 0444, false},
        {"no file, read-only folder", 0500, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = m_folder / c.name;
        const fs::path path = folder / "Scores.dat";
        fs::create_directory(folder);
        if (c.file)
            put(path, kHandEdited);
        give_to_player();
        if (c.file)
            ::chmod(path.c_str(), *c.file);
        ::chmod(folder.c_str(), c.folder);
        // Stays all zero when there is no file; that case leaves the loop before the values are
        // used.
        struct stat before{};
        ::stat(path.c_str(), &before);

        EXPECT_EQ(as_player([&] { WriteBestScore(player_path(path), 40); return true; }), 0);

        ::chmod(folder.c_str(), 0700);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        if (!c.file) {
            // The message calls front() on the list, which is sound because Google Test evaluates
            // it only on failure, when the list has a name in it.
            EXPECT_TRUE(names.empty()) << names.front();
            continue;
        }
        EXPECT_EQ(names, std::vector<std::string>{"Scores.dat"});
        EXPECT_EQ(slurp(path), c.stored ? kBest40 : kHandEdited);
        struct stat after{};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, *c.file) << "the mode is kept";
        EXPECT_EQ(after.st_uid, player_uid()) << "the owner is kept";
        // A write in place or a refused one must leave the inode as it was. With a writable folder
        // the file may be replaced by a new one, so its inode is not checked there.
        if (c.folder == 0500 || !c.stored) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a new one";
        }
    }
}

// Leftovers of a save cut short: the pattern, a regular file, the player's,
// more than a minute old. Anything else that looks like one stays.
TEST_F(ScorePermissions, StaleTemporaryFilesOfThePlayerGoAtTheNextWrite)
{
    struct Leftover {
        const char* name;
        int age_seconds;
        bool removed;
    };
    // The ages 55 and 65 sit five seconds either side of the limit, which leaves room for the
    // test's own running time. Each later name breaks the pattern in one way: five or seven
    // characters at the end, an underscore, no leading dot, another file's name, or no tag. Those
    // are an hour old, so age can't be what keeps them.
    const Leftover leftovers[] = {
        {".Scores.dat.skitterlark-Ab12Cd", 65, true},
        {".Scores.dat.skitterlark-zzzzzz", 86400, true},
        {".Scores.dat.skitterlark-Ab12Ce", 55, false},
        {".Scores.dat.skitterlark-Ab12C", 3600, false},
        {".Scores.dat.skitterlark-Ab12Cde", 3600, false},
        {".Scores.dat.skitterlark-Ab_2Cd", 3600, false},
        {"Scores.dat.skitterlark-Ab12Cd", 3600, false},
        {".Other.dat.skitterlark-Ab12Cd", 3600, false},
        {".Scores.dat.Ab12Cd", 3600, false},
    };
    put(m_path, kHandEdited);
    for (const Leftover& leftover : leftovers)
        put(m_folder / leftover.name, "[Settings]\r\nBest=1");
    // The directory and the link match the pattern and are made old enough, so only their type
    // keeps them.
    const fs::path directory = m_folder / ".Scores.dat.skitterlark-Dir123";
    const fs::path link = m_folder / ".Scores.dat.skitterlark-Lnk123";
    const fs::path foreign = m_folder / ".Scores.dat.skitterlark-Root12";
    fs::create_directory(directory);
    fs::create_symlink("Scores.dat", link);
    put(foreign, "someone else's");
    give_to_player();
    // The call above handed everything to the player, so this file has to be given back to root
    // afterwards to belong to someone else.
    if (running_as_root()) {
        ASSERT_EQ(::lchown(foreign.c_str(), 0, 0), 0);
    }

    // One reading of the clock serves all files, so their ages don't drift apart while they are
    // being set.
    const timespec now = [] { timespec t{}; ::clock_gettime(CLOCK_REALTIME, &t); return t; }();
    auto age = [&](const fs::path& path, int seconds) {
        const timespec times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
        // Without the nofollow flag, ageing the link would change the times of Scores.dat, which
        // it points to.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    for (const Leftover& leftover : leftovers)
        age(m_folder / leftover.name, leftover.age_seconds);
    age(directory, 3600);
    age(link, 3600);
    age(foreign, 3600);

    EXPECT_EQ(as_player([&] { WriteBestScore(player_path(m_path), 40); return true; }), 0);

    EXPECT_EQ(slurp(m_path), kBest40);
    // Looks at the name itself without following links, so an entry counts as present whatever it
    // leads to.
    for (const Leftover& leftover : leftovers)
        EXPECT_EQ(fs::exists(fs::symlink_status(m_folder / leftover.name)), !leftover.removed) << leftover.name;
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_TRUE(fs::is_symlink(link));
    // Without root this file is the player's own, old and rightly named, so it can't stand for
    // another user's and is not checked.
    if (running_as_root()) {
        EXPECT_EQ(slurp(foreign), "someone else's") << "another user's file stays";
    }
}

} // namespace
