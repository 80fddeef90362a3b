#include "storage/best_score.h"

#include "storage/file_io.h"
#include "storage/ini.h"

#include <glib.h>

namespace storage {
namespace {

constexpr std::string_view kSection = "Settings";
constexpr std::string_view kEntry = "Best";
constexpr std::string_view kFileName = "Scores.dat";

} // namespace

std::optional<int32_t> ReadBestScore(const std::string& path)
{
    try {
        LoadResult loaded = load_regular_file(path);
        if (loaded.status == LoadStatus::Failed)
            return std::nullopt;
        return IniStore::from_bytes(loaded.bytes).read_integer(kSection, kEntry, 0);
    } catch (...) {
        return std::nullopt;
    }
}

void WriteBestScore(const std::string& path, int32_t value)
{
    try {
        std::optional<std::string> target = save_target(path);
        if (!target)
            return;
        // A fresh load: whatever the file holds now is kept.
        LoadResult loaded = load_regular_file(*target);
        if (loaded.status == LoadStatus::Failed)
            return; // a file we cannot read is never overwritten
        IniStore store = IniStore::from_bytes(loaded.bytes);
        if (store.read_integer(kSection, kEntry, 0) >= value)
            return;
        store.write_integer(kSection, kEntry, value);
        // Writing adds CRs and blank lines: a file near the limit can grow
        // past it, and would then be refused at every start from then on.
        const std::string bytes = store.to_bytes();
        if (bytes.size() > kMaxLoadBytes)
            return; // the old file, and the best it holds, stay
        replace_file(*target, bytes);
    } catch (...) {
        // A best that cannot be stored is still shown; nothing to report.
    }
}

std::string ScoreFilePath()
{
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    return score_file_path_in(documents ? documents : "", g_get_home_dir());
}

std::string score_file_path_in(std::string_view documents, std::string_view home)
{
#ifdef _WIN32
    constexpr char kSeparator = '\\';
    auto is_separator = [](char c) { return c == '\\' || c == '/'; };
#else
    constexpr char kSeparator = '/';
    auto is_separator = [](char c) { return c == '/'; };
#endif
    std::string folder(documents.empty() ? home : documents);
    while (!folder.empty() && is_separator(folder.back()))
        folder.pop_back();
    folder += kSeparator;
    folder += kFileName;
    return folder;
}

} // namespace storage
