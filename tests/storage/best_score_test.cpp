// The best-score file on disk, each test in a fresh temporary folder.
#include "storage/best_score.h"
#include "storage/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using storage::ReadBestScore;
using storage::WriteBestScore;

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void put(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class BestScoreFile : public testing::Test {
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

    fs::path m_folder;
    std::string m_path;
};

constexpr const char* kHandEdited = "; my scores\r\n[Settings]\r\nBest=20\r\n";

TEST_F(BestScoreFile, FirstRunReadsZeroAndTheFirstBestCreatesThePlainFile)
{
    EXPECT_EQ(ReadBestScore(m_path), 0);
    WriteBestScore(m_path, 3);
    EXPECT_EQ(slurp(m_path), "[Settings]\r\nBest=3\r\n\r\n");
    EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"});
    EXPECT_EQ(ReadBestScore(m_path), 3);
}

TEST_F(BestScoreFile, NothingIsCreatedForABestOfZero)
{
    WriteBestScore(m_path, 0);
    EXPECT_FALSE(fs::exists(m_path));
}

TEST_F(BestScoreFile, HandEditedFileIsReadAndNormalisedByTheNextBest)
{
    put(m_path, "[ settings ]\r\nbest = 12\r\n");
    EXPECT_EQ(ReadBestScore(m_path), 12);
    WriteBestScore(m_path, 13);
    EXPECT_EQ(slurp(m_path), "[settings]\r\nBest=13\r\n\r\n");
}

TEST_F(BestScoreFile, AHigherOrEqualBestInTheFileIsKeptUntouched)
{
    put(m_path, kHandEdited);
    WriteBestScore(m_path, 15);
    WriteBestScore(m_path, 20);
    EXPECT_EQ(slurp(m_path), kHandEdited);
    WriteBestScore(m_path, 21);
    EXPECT_EQ(slurp(m_path), "[Settings]\r\nBest=21\r\n\r\n");
}

bool fail_before_read(const std::string&) { return false; }

TEST_F(BestScoreFile, AFileThatCannotBeReadFailsTheReadAndIsNeverOverwritten)
{
    put(m_path, kHandEdited);
    storage::detail::file_hooks().before_read = fail_before_read;
    EXPECT_EQ(ReadBestScore(m_path), std::nullopt);
    WriteBestScore(m_path, 99);
    storage::detail::file_hooks() = {};
    EXPECT_EQ(slurp(m_path), kHandEdited);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"});
}

TEST_F(BestScoreFile, AFileWithoutReadPermissionFailsTheRead)
{
    put(m_path, kHandEdited);
    fs::permissions(m_path, fs::perms::none);
    int probe = ::open(m_path.c_str(), O_RDONLY);
    if (probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "permissions do not stop this process from reading (root?); "
                        "the injected read failure covers this path";
    }
    EXPECT_EQ(ReadBestScore(m_path), std::nullopt);
    WriteBestScore(m_path, 99);
    fs::permissions(m_path, fs::perms::owner_read);
    EXPECT_EQ(slurp(m_path), kHandEdited);
}

std::string g_temp_seen;
std::string g_temp_content;

bool fail_before_rename(const std::string& temp_path)
{
    g_temp_seen = temp_path;
    g_temp_content = slurp(temp_path);
    return false;
}

TEST_F(BestScoreFile, AFailureBeforeTheRenameLeavesTheOldFileByteForByte)
{
    const std::string old = "\xEF\xBB\xBF[Settings]\r\nBest=7\r\n; kept only if the save never happened\r\n";
    put(m_path, old);
    storage::detail::file_hooks().before_rename = fail_before_rename;
    WriteBestScore(m_path, 8);

    EXPECT_EQ(fs::path(g_temp_seen).parent_path(), m_folder) << "the new content is written beside the file";
    EXPECT_EQ(g_temp_content, "\xEF\xBB\xBF[Settings]\r\nBest=8\r\n\r\n");
    EXPECT_EQ(slurp(m_path), old);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"}) << "the temporary file is removed";
}

TEST_F(BestScoreFile, PermissionBitsOfTheOldFileAreKept)
{
    put(m_path, kHandEdited);
    fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteBestScore(m_path, 30);
    EXPECT_EQ(ReadBestScore(m_path), 30);
    EXPECT_EQ(fs::status(m_path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(BestScoreFile, ANewFileFollowsTheUmask)
{
    mode_t old_mask = ::umask(027);
    WriteBestScore(m_path, 1);
    ::umask(old_mask);
    EXPECT_EQ(fs::status(m_path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(BestScoreFile, AReadOnlyFolderKeepsItsFile)
{
    put(m_path, kHandEdited);
    fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(m_folder.c_str(), W_OK) == 0)
        GTEST_SKIP() << "permissions do not stop this process from writing (root?)";
    WriteBestScore(m_path, 40);
    fs::permissions(m_folder, fs::perms::owner_all);
    EXPECT_EQ(slurp(m_path), kHandEdited);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"});
}

TEST_F(BestScoreFile, AMissingFolderIsNotCreated)
{
    std::string path = (m_folder / "missing" / "Scores.dat").string();
    EXPECT_EQ(ReadBestScore(path), 0);
    WriteBestScore(path, 5);
    EXPECT_FALSE(fs::exists(m_folder / "missing"));
    EXPECT_TRUE(folder_names().empty());
}

TEST_F(BestScoreFile, AnEmptyPathReadsZeroAndWritesNothing)
{
    EXPECT_EQ(ReadBestScore(""), 0);
    WriteBestScore("", 5);
}

TEST_F(BestScoreFile, WhatIsNotAFileReadsAsMissingAndIsNotReplaced)
{
    struct Kind {
        const char* name;
        void (*make)(const fs::path&);
        fs::file_type type; // seen through symbolic links
    };
    const Kind kinds[] = {
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, fs::file_type::character},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        fs::path path = m_folder / kind.name / "Scores.dat";
        fs::create_directory(path.parent_path());
        kind.make(path);
        EXPECT_EQ(ReadBestScore(path.string()), 0); // a fifo must not block
        WriteBestScore(path.string(), 5);
        EXPECT_EQ(fs::status(path).type(), kind.type);
        EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), {}), 1) << "nothing else appears";
    }
}

TEST_F(BestScoreFile, ASymbolicLinkIsFollowedAndKept)
{
    fs::create_directory(m_folder / "real");
    fs::path target = m_folder / "real" / "best.ini";
    put(target, "[Settings]\r\nBest=4\r\n");
    fs::create_symlink("real/best.ini", m_path);

    EXPECT_EQ(ReadBestScore(m_path), 4);
    WriteBestScore(m_path, 9);
    ASSERT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(fs::read_symlink(m_path), "real/best.ini");
    EXPECT_EQ(slurp(target), "[Settings]\r\nBest=9\r\n\r\n");
}

TEST_F(BestScoreFile, ADanglingSymbolicLinkIsNotWrittenThrough)
{
    fs::create_symlink("nowhere.ini", m_path);
    EXPECT_EQ(ReadBestScore(m_path), 0);
    WriteBestScore(m_path, 9);
    EXPECT_FALSE(fs::exists(m_folder / "nowhere.ini"));
    EXPECT_TRUE(fs::is_symlink(m_path));
}

TEST(ScoreFilePath, IsScoresDatInTheDocumentsFolderElseHome)
{
    EXPECT_EQ(storage::score_file_path_in("/home/ann/Documents", "/home/ann"), "/home/ann/Documents/Scores.dat");
    EXPECT_EQ(storage::score_file_path_in("/home/ann/Docs/", "/home/ann"), "/home/ann/Docs/Scores.dat");
    EXPECT_EQ(storage::score_file_path_in("", "/home/ann"), "/home/ann/Scores.dat");
    EXPECT_EQ(storage::score_file_path_in("", "/"), "/Scores.dat");
}

} // namespace
