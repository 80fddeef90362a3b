// The best-score file on disk, each test in a fresh temporary folder.
#include "score_folder.h"
#include "storage/best_score.h"
#include "storage/file_io.h"

#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace skl_test;
using storage::ReadBestScore;
using storage::WriteBestScore;

using BestScoreFile = ScoreFolder;

// The comment line and the missing empty line at the end both set this text apart from what a save
// writes, so finding it byte for byte proves that no save took place.
constexpr const char* kHandEdited = "; my scores\r\n[Settings]\r\nBest=20\r\n";

TEST_F(BestScoreFile, FirstRunReadsZeroAndTheFirstBestCreatesThePlainFile)
{
    EXPECT_EQ(ReadBestScore(m_path), 0);
    WriteBestScore(m_path, 3);
    // A save writes CRLF line ends and an empty line after the section. The folder listing that
    // follows shows that no temporary file stays behind.
    EXPECT_EQ(slurp(m_path), "[Settings]\r\nBest=3\r\n\r\n");
    EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"});
    EXPECT_EQ(ReadBestScore(m_path), 3);
}

TEST_F(BestScoreFile, NothingIsCreatedForABestOfZero)
{
    // A missing file reads as 0, and a best must be higher than the one read to be saved, so 0
    // never creates a file.
    WriteBestScore(m_path, 0);
    EXPECT_FALSE(fs::exists(m_path));
}

TEST_F(BestScoreFile, HandEditedFileIsReadAndNormalisedByTheNextBest)
{
    // The lookup ignores case and the spaces around names and values. On writing, the section
    // keeps its own lower case without the spaces, while the key is written as Best.
    put(m_path, "[ settings ]\r\nbest = 12\r\n");
    EXPECT_EQ(ReadBestScore(m_path), 12);
    WriteBestScore(m_path, 13);
    EXPECT_EQ(slurp(m_path), "[settings]\r\nBest=13\r\n\r\n");
}

TEST_F(BestScoreFile, AHigherOrEqualBestInTheFileIsKeptUntouched)
{
    put(m_path, kHandEdited);
    // Only a higher value replaces the file: 15 is below the 20 in it and 20 equals it, so both
    // calls leave the bytes alone. The later 21 rewrites the file and drops the comment line.
    WriteBestScore(m_path, 15);
    WriteBestScore(m_path, 20);
    EXPECT_EQ(slurp(m_path), kHandEdited);
    WriteBestScore(m_path, 21);
    EXPECT_EQ(slurp(m_path), "[Settings]\r\nBest=21\r\n\r\n");
}

// Returning false from this hook makes the load fail although the file is there.
bool fail_before_read(const std::string&) { return false; }

TEST_F(BestScoreFile, AFileThatCannotBeReadFailsTheReadAndIsNeverOverwritten)
{
    put(m_path, kHandEdited);
    storage::detail::file_hooks().before_read = fail_before_read;
    // A failed read gives no value instead of 0. If it gave 0, the 99 below would count as a new
    // best and replace a file that still holds 20.
    EXPECT_EQ(ReadBestScore(m_path), std::nullopt);
    WriteBestScore(m_path, 99);
    storage::detail::file_hooks() = {};
    EXPECT_EQ(slurp(m_path), kHandEdited);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"});
}

// Filled in by fail_before_rename while the temporary file exists, because the save has removed
// that file by the time the test can look.
std::string g_temp_seen;
std::string g_temp_content;

// Called when the new content is complete in the temporary file but not yet in place. Returning
// false abandons the save at that point.
bool fail_before_rename(const std::string& temp_path)
{
    g_temp_seen = temp_path;
    g_temp_content = slurp(temp_path);
    return false;
}

TEST_F(BestScoreFile, AFailureBeforeTheRenameLeavesTheOldFileByteForByte)
{
    // The first three bytes are a UTF-8 byte order mark, which a save carries over. The trailing
    // comment is lost in a save, so it tells the old content from the new.
    const std::string old = "\xEF\xBB\xBF[Settings]\r\nBest=7\r\n; kept only if the save never happened\r\n";
    put(m_path, old);
    storage::detail::file_hooks().before_rename = fail_before_rename;
    WriteBestScore(m_path, 8);

    EXPECT_EQ(fs::path(g_temp_seen).parent_path(), m_folder) << "the new content is written beside the file";
    EXPECT_TRUE(std::regex_match(fs::path(g_temp_seen).filename().string(),
                                 std::regex(R"(\.Scores\.dat\.skitterlark-[A-Za-z0-9]{6})")))
        << g_temp_seen << ": one name pattern, so that leftovers can be told";
    EXPECT_EQ(g_temp_content, "\xEF\xBB\xBF[Settings]\r\nBest=8\r\n\r\n");
    EXPECT_EQ(slurp(m_path), old);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"}) << "the temporary file is removed";
}

// A score file is a few bytes. A load reads at most 1 MiB; anything longer
// is a failed load, and a failed load is never written over.
TEST_F(BestScoreFile, AFileLongerThanOneMebibyteIsAFailedLoadAndStays)
{
    struct Case {
        const char* name;
        uintmax_t size;
        bool loads;
    };
    const Case cases[] = {
        {"exactly 1 MiB", 1048576, true},
        {"one byte more", 1048577, false},
        {"200 MB", 200000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(m_path, "[Settings]\r\nBest=5\r\n"); // the NULs after it end the text
        // Growing the file this way fills it with zero bytes, so the test needs no 200 MB buffer.
        fs::resize_file(m_path, c.size);
        struct stat before{};
        ASSERT_EQ(::stat(m_path.c_str(), &before), 0);

        EXPECT_EQ(ReadBestScore(m_path), c.loads ? std::optional(5) : std::nullopt);
        WriteBestScore(m_path, 6);
        EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"});
        if (c.loads) {
            // The text ended at the first NUL, so the save shrinks the file from 1,048,576 bytes
            // to 22.
            EXPECT_EQ(slurp(m_path), "[Settings]\r\nBest=6\r\n\r\n");
            continue;
        }
        struct stat after{};
        ASSERT_EQ(::stat(m_path.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        // The same inode shows that no new file was renamed over this one; the unchanged size and
        // modification time show that it was not rewritten in place either.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "never written";
    }
}

// Writing adds a CR to every line and an empty line after every section,
// so a file within the limit can come out past it. Such a file would be
// refused at every start from then on: it is not written, and the old file
// and its best stay.
TEST_F(BestScoreFile, ABestThatWouldGrowTheFilePastTheLimitIsNotWritten)
{
    // Four lines and two sections: the written form is 8 bytes longer.
    const auto near_limit = [](size_t bytes) {
        // The head is 24 bytes and the last line end is 1, so the y's fill the rest. The save adds
        // 4 CRs and two empty lines of 2 bytes each, and going from 5 to 6 adds no digit: limit -
        // 8 comes out exactly at the limit, limit - 7 one byte past it.
        const std::string head = "[Settings]\nBest=5\n[F]\nx=";
        return head + std::string(bytes - head.size() - 1, 'y') + "\n";
    };
    const auto sections = [](int count) {
        std::string text = "[Settings]\nBest=5\n";
        // Counting from 100000 keeps each name distinct and each section 12 bytes long: 66,000 of
        // them make 792,000 bytes. With two CRs and an empty line each section takes at least 16,
        // or 1,056,000 in all, which is over 1,048,576.
        for (int i = 0; i < count; ++i)
            text += "[S" + std::to_string(100000 + i) + "]\nk\n";
        return text;
    };
    struct Case {
        const char* name;
        std::string file;
        bool written;
    };
    const Case cases[] = {
        { "written form exactly 1 MiB", near_limit(storage::kMaxLoadBytes - 8), true },
        { "written form one byte more", near_limit(storage::kMaxLoadBytes - 7), false },
        { "1 MiB less one byte", near_limit(storage::kMaxLoadBytes - 1), false },
        { "66,000 sections in 792 KB", sections(66000), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.file.size(), storage::kMaxLoadBytes);
        put(m_path, c.file);
        struct stat before{};
        ASSERT_EQ(::stat(m_path.c_str(), &before), 0);
        // The file must load first; otherwise an unwritten best could be due to a failed load and
        // not to the size of the written form.
        ASSERT_EQ(ReadBestScore(m_path), 5);

        WriteBestScore(m_path, 6);
        EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"});
        if (c.written) {
            EXPECT_EQ(fs::file_size(m_path), storage::kMaxLoadBytes);
            EXPECT_EQ(ReadBestScore(m_path), 6);
            continue;
        }
        struct stat after{};
        ASSERT_EQ(::stat(m_path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
        EXPECT_EQ(slurp(m_path), c.file) << "not rewritten";
        EXPECT_EQ(ReadBestScore(m_path), 5) << "the old best is still read";
    }
}

// A file under /proc reports a size of 0: the bytes are counted as they
// come, and the same limit holds.
TEST_F(BestScoreFile, AFileThatReportsNoSizeIsHeldToTheLimitAsItIsRead)
{
    // With this hook the loader treats an ordinary file as one without a known size, so the limit
    // can be tested to the byte.
    storage::detail::file_hooks().size_reported = [](const std::string&) { return false; };
    for (size_t size : { storage::kMaxLoadBytes, storage::kMaxLoadBytes + 1 }) {
        SCOPED_TRACE(size);
        const std::string head = "[Settings]\r\nBest=5\r\n";
        const std::string file = head + std::string(size - head.size(), ';');
        put(m_path, file);
        // Loading directly lets the test compare all the bytes. ReadBestScore would still find the
        // 5 near the start if the end were cut off.
        const storage::LoadResult loaded = storage::load_regular_file(m_path);
        if (size == storage::kMaxLoadBytes) {
            EXPECT_EQ(loaded.status, storage::LoadStatus::Loaded);
            EXPECT_EQ(loaded.bytes, file) << "all of it";
            continue;
        }
        EXPECT_EQ(loaded.status, storage::LoadStatus::Failed);
        EXPECT_EQ(ReadBestScore(m_path), std::nullopt);
        WriteBestScore(m_path, 6);
        EXPECT_EQ(slurp(m_path), file);
    }
}

TEST_F(BestScoreFile, AFileThatNeverEndsIsAFailedLoad)
{
    // Files under /proc report a size of 0 whatever they hold; this one
    // holds 8 bytes for every page of the address space.
    ASSERT_TRUE(fs::is_regular_file("/proc/self/pagemap"));
    // The link puts the endless file at the score path. It must still be a link afterwards, as a
    // rename onto the path would have replaced it.
    fs::create_symlink("/proc/self/pagemap", m_path);
    EXPECT_EQ(storage::load_regular_file(m_path).status, storage::LoadStatus::Failed);
    EXPECT_EQ(ReadBestScore(m_path), std::nullopt);
    WriteBestScore(m_path, 6);
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(folder_names(), std::vector<std::string>{"Scores.dat"});
}

// Modes that the umask in force cannot give a new file.
TEST_F(BestScoreFile, PermissionBitsOfTheOldFileAreKept)
{
    // Under this mask a file created with 0666 gets 0640, which is none of the modes below, so a
    // match means the old bits were copied. The mask belongs to the whole process and is put back
    // at the end.
    const mode_t old_mask = ::umask(027);
    for (mode_t mode : {0604, 0660, 0600}) {
        SCOPED_TRACE(mode);
        put(m_path, kHandEdited);
        ASSERT_EQ(::chmod(m_path.c_str(), mode), 0);
        WriteBestScore(m_path, 30);
        EXPECT_EQ(slurp(m_path), "[Settings]\r\nBest=30\r\n\r\n");
        EXPECT_EQ(mode_of(m_path), mode);
    }
    ::umask(old_mask);
}

TEST_F(BestScoreFile, ANewFileFollowsTheUmask)
{
    mode_t old_mask = ::umask(027);
    WriteBestScore(m_path, 1);
    ::umask(old_mask);
    // 0666 without the bits of 027 is 0640: read and write for the owner, read for the group.
    EXPECT_EQ(fs::status(m_path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(BestScoreFile, AMissingFolderIsNotCreated)
{
    std::string path = (m_folder / "missing" / "Scores.dat").string();
    // A missing folder reads like a missing file, as 0 and not as a failure.
    EXPECT_EQ(ReadBestScore(path), 0);
    WriteBestScore(path, 5);
    EXPECT_FALSE(fs::exists(m_folder / "missing"));
    EXPECT_TRUE(folder_names().empty());
}

int g_renames_tried = 0;

bool count_rename(const std::string&)
{
    ++g_renames_tried;
    return false;
}

TEST_F(BestScoreFile, AnEmptyPathReadsZeroAndWritesNothing)
{
    // No file name is no file, not one in the current folder.
    const fs::path here = fs::current_path();
    // Any file made from a relative name would now land in the test folder and show in its
    // listing. The current folder is process-wide, so it is restored before the checks.
    fs::current_path(m_folder);
    g_renames_tried = 0;
    storage::detail::file_hooks().before_rename = count_rename;
    EXPECT_EQ(ReadBestScore(""), 0);
    WriteBestScore("", 5);
    fs::current_path(here);
    // The listing alone would miss a temporary file that was made and then removed; the count
    // catches a save that got as far as the rename.
    EXPECT_EQ(g_renames_tried, 0) << "no new file was made";
    EXPECT_TRUE(folder_names().empty());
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
        // Each kind gets a folder of its own, so the count of one entry below covers just this
        // case.
        fs::path path = m_folder / kind.name / "Scores.dat";
        fs::create_directory(path.parent_path());
        kind.make(path);
        // Opening a fifo for reading normally waits for a writer, and here none ever comes.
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
    // The relative target is resolved from the link's own folder, not the current one. The save
    // has to replace the target, since a rename onto the link would turn it into a plain file.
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
    // The link reads as 0, yet the higher 9 is not saved: neither the link nor its absent target
    // may change.
    WriteBestScore(m_path, 9);
    EXPECT_FALSE(fs::exists(m_folder / "nowhere.ini"));
    EXPECT_TRUE(fs::is_symlink(m_path));
}

TEST(ScoreFilePath, IsScoresDatInTheDocumentsFolderElseHome)
{
    EXPECT_EQ(storage::score_file_path_in("/home/ann/Documents", "/home/ann"), "/home/ann/Documents/Scores.dat");
    // A folder that already ends in a slash gets no second one, and the same holds for the root
    // folder below. An empty documents folder means the home folder is used.
    EXPECT_EQ(storage::score_file_path_in("/home/ann/Docs/", "/home/ann"), "/home/ann/Docs/Scores.dat");
    EXPECT_EQ(storage::score_file_path_in("", "/home/ann"), "/home/ann/Scores.dat");
    EXPECT_EQ(storage::score_file_path_in("", "/"), "/Scores.dat");
}

} // namespace
