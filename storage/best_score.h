// storage/: what it may include is in README.md here.
//
// The best-score file: entry "Best" of section "Settings" in "Scores.dat" in
// the user's documents folder. Both game screens share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace storage {

// The stored best; 0 when the file, the section or the entry is missing or
// the value does not convert. Nothing when a file is there but cannot be
// read or is longer than any score file (1 MiB). Never throws.
std::optional<int32_t> ReadBestScore(const std::string& path);

// Stores `value` unless the file already holds a best at least as high (the
// other game screen may have written one meanwhile). The old file is
// replaced atomically or not at all, and never when it cannot be read, is
// not a regular file, or is not writable by the player, nor by a file that
// ReadBestScore would refuse (longer than 1 MiB); where its folder takes no
// new file, a writable file is rewritten in place. Fails silently; never
// throws.
void WriteBestScore(const std::string& path, int32_t value);

// "Scores.dat" in the XDG documents folder, else in the home folder. The
// folder is not created.
std::string ScoreFilePath();

// "Scores.dat" in `documents`, or in `home` when `documents` is empty.
std::string score_file_path_in(std::string_view documents, std::string_view home);

} // namespace storage
