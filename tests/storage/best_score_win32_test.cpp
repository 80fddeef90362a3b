// The best-score file on Windows: the same rules as on POSIX, said in
// Windows terms (the read-only attribute, other programs holding the file
// open, backslashes), each test in a fresh temporary folder.
#include "storage/best_score.h"
#include "storage/file_io.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using storage::ReadBestScore;
using storage::WriteBestScore;

// Binary mode keeps each CR LF pair as two bytes; text mode on Windows would turn it into one
// newline, and no comparison with kSeven could hold. A file that can't be opened comes back as an
// empty string, not as an error.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void put(const fs::path& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and no
    // handle is left open to get in the way of the save under test.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class WindowsScoreFile : public testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep test processes running side by side out of each
        // other's folders. An id can come round again, so anything left under the same name is
        // cleared first.
        m_folder = fs::temp_directory_path()
            / ("skl-win-" + std::to_string(::GetCurrentProcessId()) + "-"
                + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_file = m_folder / "Scores.dat";
        m_path = m_file.string();
    }
    void TearDown() override
    {
        // The hooks outlive a single test, so a hook such as fail would otherwise stay set for the
        // tests after this one.
        storage::detail::file_hooks() = {};
        // A file still marked read-only can make the removal below fail, so every entry goes back
        // to normal attributes first.
        for (const auto& entry : fs::directory_iterator(m_folder))
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        // With an error code the removal reports failure without throwing, so a file that is still
        // held can't turn cleanup into a test error.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    // Directory order is unspecified, so the names are sorted; expected lists must be in byte
    // order, with '.' before 'S' and 'Z' before 't'.
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(m_folder))
            all.push_back(entry.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
    // The caller owns the handle, must compare it with INVALID_HANDLE_VALUE and has to close it.
    // The share argument says what other openers may do while it is open.
    HANDLE open_shared(DWORD share) const
    {
        return ::CreateFileW(m_file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    fs::path m_folder;
    fs::path m_file;
    std::string m_path;
};

// The exact bytes of a saved store with one entry: CR LF line ends and an empty line after the
// section.
constexpr const char* kSeven = "[Settings]\r\nBest=7\r\n\r\n";

TEST_F(WindowsScoreFile, TheBestIsCreatedRaisedAndNeverLowered)
{
    EXPECT_EQ(ReadBestScore(m_path), 0);
    WriteBestScore(m_path, 7);
    EXPECT_EQ(slurp(m_file), kSeven);
    // A lower score and an equal one must both leave the stored 7 as it is; only the 8 below
    // counts as a new best.
    WriteBestScore(m_path, 6);
    WriteBestScore(m_path, 7);
    EXPECT_EQ(slurp(m_file), kSeven);
    WriteBestScore(m_path, 8);
    EXPECT_EQ(slurp(m_file), "[Settings]\r\nBest=8\r\n\r\n");
    EXPECT_EQ(ReadBestScore(m_path), 8);
    EXPECT_EQ(names(), std::vector<std::string> { "Scores.dat" });
}

TEST_F(WindowsScoreFile, AReadOnlyFileIsNeverReplaced)
{
    put(m_file, kSeven);
    ASSERT_TRUE(::SetFileAttributesW(m_file.c_str(), FILE_ATTRIBUTE_READONLY));
    WriteBestScore(m_path, 50);
    EXPECT_EQ(slurp(m_file), kSeven);
    // The attribute itself must survive too, so a save that cleared it, failed and left the old
    // bytes would still be caught here.
    EXPECT_EQ(::GetFileAttributesW(m_file.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ReadBestScore(m_path), 7);
    EXPECT_EQ(names(), std::vector<std::string> { "Scores.dat" });
}

TEST_F(WindowsScoreFile, TheReadLimitIsOneMebibyteToTheByte)
{
    // A comment line pads the file to exactly the limit, then one past it.
    const std::string head = "[Settings]\r\nBest=9\r\n;";
    // The head is 21 bytes long (12 for the section line, 8 for the entry, 1 for the semicolon),
    // so the padding is the limit less 21. Being a comment, it can't change the value read.
    const std::string at_limit = head + std::string(storage::kMaxLoadBytes - head.size(), 'x');
    put(m_file, at_limit);
    EXPECT_EQ(ReadBestScore(m_path), 9);
    put(m_file, at_limit + "x");
    // A file over the limit gives no value at all, unlike a missing file, which reads as 0 in the
    // first test.
    EXPECT_EQ(ReadBestScore(m_path), std::nullopt);
    WriteBestScore(m_path, 10);
    EXPECT_EQ(slurp(m_file).size(), storage::kMaxLoadBytes + 1) << "an over-long file is not one of ours to replace";
}

TEST_F(WindowsScoreFile, AFolderAtThePathIsNeitherReadNorReplaced)
{
    fs::create_directory(m_file);
    // A folder at the path loads as Missing, yet save_target offers nowhere to write, so the 4
    // below is not stored although no best exists.
    EXPECT_EQ(storage::load_regular_file(m_path).status, storage::LoadStatus::Missing);
    EXPECT_EQ(storage::save_target(m_path), std::nullopt);
    WriteBestScore(m_path, 4);
    EXPECT_TRUE(fs::is_directory(m_file));
}

// Stands in for the before_rename hook; returning false makes the save stop at the point where the
// new file would take the old one's place.
bool fail(const std::string&) { return false; }

TEST_F(WindowsScoreFile, ASaveCutShortLeavesTheOldFileWholeAndNoNewFile)
{
    put(m_file, kSeven);
    storage::detail::file_hooks().before_rename = fail;
    WriteBestScore(m_path, 30);
    EXPECT_EQ(slurp(m_file), kSeven);
    // The single name shows that the temporary file was cleaned up as well.
    EXPECT_EQ(names(), std::vector<std::string> { "Scores.dat" });
}

// Windows refuses to rename over a file that another program holds open,
// whatever it shares. A reader that lets go within moments (a scanner, an
// indexer) only delays the save; one that holds on makes it fail whole.
TEST_F(WindowsScoreFile, AnOpenReaderDelaysTheReplaceOrLeavesTheFileWhole)
{
    put(m_file, kSeven);
    HANDLE brief = open_shared(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    // This check must come before the thread starts: a failed ASSERT returns from the test, and
    // destroying a thread that was never joined ends the whole process.
    ASSERT_NE(brief, INVALID_HANDLE_VALUE);
    // The handle stays open for about 200 ms while the save below is already running, so the save
    // has to outlast that to store 11.
    std::thread letting_go([brief] {
        ::Sleep(200);
        ::CloseHandle(brief);
    });
    WriteBestScore(m_path, 11);
    letting_go.join();
    EXPECT_EQ(slurp(m_file), "[Settings]\r\nBest=11\r\n\r\n");

    // The narrowest and the widest sharing are both tried, since neither lets the replacement
    // through while the handle is open.
    for (DWORD share : { DWORD(FILE_SHARE_READ), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) }) {
        HANDLE holding = open_shared(share);
        ASSERT_NE(holding, INVALID_HANDLE_VALUE);
        WriteBestScore(m_path, 12);
        ::CloseHandle(holding);
        EXPECT_EQ(slurp(m_file), "[Settings]\r\nBest=11\r\n\r\n") << "share " << share;
        EXPECT_EQ(names(), std::vector<std::string> { "Scores.dat" }) << "share " << share;
    }
    // The same score is stored once the handles are closed, so the failures above came from the
    // open reader and left nothing behind that blocks a later save.
    WriteBestScore(m_path, 12);
    EXPECT_EQ(ReadBestScore(m_path), 12);
}

TEST_F(WindowsScoreFile, OnlyStaleLeftoversOfOursAreRemoved)
{
    // The first two names end in six letters or digits as a leftover must; "toolong" has seven
    // characters, so its name alone rules it out.
    const fs::path stale = m_folder / ".Scores.dat.skitterlark-Ab12Cd";
    const fs::path fresh = m_folder / ".Scores.dat.skitterlark-Zz99Yy";
    const fs::path other = m_folder / ".Scores.dat.skitterlark-toolong";
    put(stale, "x");
    put(fresh, "x");
    put(other, "x");
    // Two minutes old: past any save still in progress.
    HANDLE h = ::CreateFileW(stale.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t { { now.dwLowDateTime, now.dwHighDateTime } };
    // A FILETIME counts steps of 100 nanoseconds, 10,000,000 to the second, so 120 seconds are
    // 1,200,000,000 steps. The 64-bit union carries the borrow from the high half when the low
    // half is too small.
    t.QuadPart -= 120ull * 10'000'000;
    FILETIME old { t.LowPart, t.HighPart };
    // The two null pointers leave the creation and access times alone; only the last write time is
    // moved back.
    ASSERT_TRUE(::SetFileTime(h, nullptr, nullptr, &old));
    ::CloseHandle(h);

    WriteBestScore(m_path, 5);
    // The fresh file stays because of its age and the other because of its name, so only the stale
    // one is gone.
    EXPECT_EQ(names(), (std::vector<std::string> { ".Scores.dat.skitterlark-Zz99Yy", ".Scores.dat.skitterlark-toolong", "Scores.dat" }));
}

TEST(WindowsScorePath, JoinsWithBackslashesInTheDocumentsFolder)
{
    struct Case {
        const char* documents;
        const char* home;
        const char* expected;
    };
    // A trailing separator of either kind is dropped before the backslash is added, while slashes
    // inside the folder stay: "D:/Docs/" gives "D:/Docs\Scores.dat". An empty documents folder
    // falls back to the home folder.
    for (const Case& c : std::vector<Case> {
             { "C:\\Users\\p\\Documents", "C:\\Users\\p", "C:\\Users\\p\\Documents\\Scores.dat" },
             { "C:\\Users\\p\\Documents\\", "C:\\Users\\p", "C:\\Users\\p\\Documents\\Scores.dat" },
             { "D:/Docs/", "C:\\Users\\p", "D:/Docs\\Scores.dat" },
             { "", "C:\\Users\\p\\", "C:\\Users\\p\\Scores.dat" },
         })
        EXPECT_EQ(storage::score_file_path_in(c.documents, c.home), c.expected) << c.documents;
}

TEST(WindowsScorePath, IsInTheShellsDocumentsFolder)
{
    // The shell allocates this string and the caller must free it with CoTaskMemFree, so it is
    // copied into expected first.
    PWSTR documents = nullptr;
    ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents), S_OK);
    const std::wstring expected = std::wstring(documents) + L"\\Scores.dat";
    ::CoTaskMemFree(documents);
    EXPECT_EQ(fs::path(storage::ScoreFilePath()).wstring(), expected);
}

} // namespace
