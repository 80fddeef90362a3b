// Whole-file reads and crash-safe whole-file replacement, POSIX underneath.
// Only regular files are ever read or replaced: a directory, fifo, socket or
// device at a path is left alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace storage {

// No score file comes near this; a longer file is not one.
inline constexpr size_t kMaxLoadBytes = size_t{1} << 20;

enum class LoadStatus {
    Missing, // nothing at the path, or nothing that is a regular file
    Loaded,
    Failed,  // a file is there but cannot be examined, opened or read, or
             // holds more than kMaxLoadBytes
};

struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    std::string bytes;
};

// Follows symbolic links. Never blocks on a fifo. Counts the bytes it reads,
// so a file that reports no size (as under /proc) is held to the limit too.
LoadResult load_regular_file(const std::string& path);

// Where a save to `path` must go so that what is there survives as intended:
// the path itself when it holds a regular file or nothing; for a symbolic
// link, the regular file it resolves to, so the link is kept. Nothing for a
// dangling link, a link to anything else, or anything else at the path.
std::optional<std::string> save_target(const std::string& path);

// Writes `bytes` to a new file beside `target`, flushes it to disk and
// renames it over `target`, which keeps its permission bits (and, where
// allowed, its owner). On failure `target` is untouched and the new file is
// gone. Returns whether `target` now holds `bytes`.
//
// An existing `target` that the player may not write to is left as it is.
// When its folder takes no new file but `target` is writable, `target` is
// emptied and written in place, then flushed.
//
// The new file is named "." + the target's name + ".skitterlark-" and six
// letters or digits. Such files left by a save cut short, the player's and
// over a minute old, are removed first.
bool replace_file(const std::string& target, std::string_view bytes);

namespace detail {

// Test seams for faults that a test cannot make for real. Each hook, when
// set, runs at its point; one that returns a bool fails the operation by
// returning false.
struct FileHooks {
    // After the file is opened, before it is read.
    bool (*before_read)(const std::string& path) = nullptr;
    // After the temporary file is written and flushed, before the rename.
    bool (*before_rename)(const std::string& temp_path) = nullptr;
    // Whether the size the opened file reports is taken; false: it is read
    // as a file under /proc is, which reports 0 whatever it holds.
    bool (*size_reported)(const std::string& path) = nullptr;
    // Before the temporary file beside `target` is made: the errno its
    // creation fails with, or 0 to make it (a full disk, a closed folder).
    int (*temp_file_error)(const std::string& target) = nullptr;
    // Instead of fsync, for every flush of written bytes to disk.
    int (*fsync)(int fd) = nullptr;
};

FileHooks& file_hooks();

} // namespace detail
} // namespace storage
