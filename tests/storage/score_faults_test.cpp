// Faults of the disk that a test cannot make for real (a disk out of space
// or inodes, a flush that fails), made through file_io's seams.
#include "score_folder.h"
#include "storage/best_score.h"
#include "storage/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

using namespace skl_test;
using storage::WriteBestScore;

using ScoreFaults = ScoreFolder;

constexpr const char* kOld = "; my scores\r\n[Settings]\r\nBest=20\r\n";
constexpr const char* kNew = "[Settings]\r\nBest=40\r\n\r\n";

int g_temp_errno = 0;
int fail_temp_file(const std::string&) { return g_temp_errno; }

ino_t inode_of(const std::string& path)
{
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

// The file is emptied and written in place only where its folder refuses
// new files; on a full disk, emptying it would lose it.
TEST_F(ScoreFaults, OnlyAFolderThatRefusesNewFilesMakesTheWriteGoInPlace)
{
    struct Case {
        const char* name;
        int error;
        bool in_place;
    };
    const Case cases[] = {
        { "EACCES", EACCES, true },
        { "EPERM", EPERM, true },
        { "ENOSPC: no space, or no inode left", ENOSPC, false },
        { "EDQUOT", EDQUOT, false },
        { "EMFILE", EMFILE, false },
        { "EIO", EIO, false },
    };
    storage::detail::file_hooks().temp_file_error = fail_temp_file;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(m_path, kOld);
        const ino_t before = inode_of(m_path);
        g_temp_errno = c.error;
        WriteBestScore(m_path, 40);
        EXPECT_EQ(slurp(m_path), c.in_place ? kNew : kOld);
        EXPECT_EQ(inode_of(m_path), before);
        EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"});
    }
}

// What each flush saw: the file's inode and how many bytes it held.
struct Flush {
    ino_t inode;
    off_t size;
};
std::vector<Flush> g_flushes;
int g_flush_result = 0;

int record_flush(int fd)
{
    struct stat info{};
    ::fstat(fd, &info);
    g_flushes.push_back({ info.st_ino, info.st_size });
    errno = g_flush_result == 0 ? 0 : EIO;
    return g_flush_result;
}

// The new bytes are flushed to disk before a write counts as done, by
// either way of writing; a flush that fails is a failed write.
TEST_F(ScoreFaults, TheNewBytesAreFlushedToDiskBeforeTheWriteCounts)
{
    storage::detail::file_hooks().fsync = record_flush;
    storage::detail::file_hooks().temp_file_error = fail_temp_file;
    const off_t size = off_t(std::strlen(kNew));
    for (bool in_place : { false, true }) {
        SCOPED_TRACE(in_place ? "in place" : "through a new file");
        g_temp_errno = in_place ? EACCES : 0;

        put(m_path, kOld);
        const ino_t old_inode = inode_of(m_path);
        g_flushes.clear();
        g_flush_result = 0;
        EXPECT_TRUE(storage::replace_file(m_path, kNew));
        EXPECT_EQ(slurp(m_path), kNew);
        const ino_t written = inode_of(m_path);
        EXPECT_EQ(written == old_inode, in_place);
        const bool flushed = std::any_of(g_flushes.begin(), g_flushes.end(),
            [&](const Flush& f) { return f.inode == written && f.size == size; });
        EXPECT_TRUE(flushed) << g_flushes.size() << " flushes, none of the whole new file";

        put(m_path, kOld);
        const ino_t again = inode_of(m_path);
        g_flush_result = -1;
        EXPECT_FALSE(storage::replace_file(m_path, kNew));
        if (!in_place) {
            EXPECT_EQ(slurp(m_path), kOld) << "the old file stays";
            EXPECT_EQ(inode_of(m_path), again);
        }
        EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"});
    }
}

}
