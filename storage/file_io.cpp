#include "storage/file_io.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    // Closes now, reporting whether the last writes made it.
    bool close()
    {
        int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Reads to the end; fails as soon as more than `limit` bytes have come.
bool read_all(int fd, std::string& out, size_t limit)
{
    char buffer[64 * 1024];
    for (;;) {
        size_t room = std::min(sizeof buffer, limit + 1 - out.size());
        ssize_t n = ::read(fd, buffer, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, static_cast<size_t>(n));
        if (out.size() > limit)
            return false;
    }
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// New files are hidden, in the target's own folder so that the rename never
// crosses file systems, and named so that a leftover can be told for ours:
// the prefix, then six letters or digits.
constexpr size_t kTempRandomLength = 6;
constexpr time_t kStaleSeconds = 60;

std::string temp_prefix(const std::string& target)
{
    size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return "." + name + ".skitterlark-";
}

std::string temp_template(const std::string& target)
{
    size_t slash = target.rfind('/');
    std::string head = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    return head + temp_prefix(target) + std::string(kTempRandomLength, 'X');
}

bool is_temp_name(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + kTempRandomLength || !name.starts_with(prefix))
        return false;
    auto alnum = [](char c) { return g_ascii_isalnum(c); };
    return std::all_of(name.begin() + prefix.size(), name.end(), alnum);
}

// A crash between making the new file and the rename leaves it behind. Only
// what is surely ours goes: our pattern, a regular file of this user, and
// older than any save still in progress.
void remove_stale_temp_files(const std::string& target)
{
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(folder_of(target).c_str()), &::closedir);
    if (!folder)
        return;
    const std::string prefix = temp_prefix(target);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(folder.get())) {
        if (!is_temp_name(entry->d_name, prefix))
            continue;
        struct stat info;
        if (::fstatat(::dirfd(folder.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && now - info.st_mtime > kStaleSeconds)
            ::unlinkat(::dirfd(folder.get()), entry->d_name, 0);
    }
}

// Makes the new file look like the one it replaces. The permission bits
// must carry over (a private file must not become readable); the owner only
// can when we are privileged, and the content matters more.
bool copy_attributes(int fd, const std::string& target)
{
    struct stat old;
    if (::stat(target.c_str(), &old) != 0)
        return true; // a new file: the umask has decided
    if (::fchmod(fd, old.st_mode & 0777) != 0)
        return false;
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
        [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    return true;
}

bool flush_to_disk(int fd)
{
    auto hook = detail::file_hooks().fsync;
    return (hook ? hook(fd) : ::fsync(fd)) == 0;
}

void sync_folder(const std::string& path)
{
    int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // makes the rename itself durable; the data already is
    ::close(fd);
}

bool write_temp_file(FileDescriptor& file, const std::string& target, std::string_view bytes)
{
    return copy_attributes(file.get(), target) && write_all(file.get(), bytes) && flush_to_disk(file.get())
        && file.close();
}

// Empties the file and writes it, as a plain save does: no crash safety, but
// the new best is kept where no new file can be made.
bool write_in_place(FileDescriptor& file, std::string_view bytes)
{
    struct stat info;
    return ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(file.get(), 0) == 0
        && write_all(file.get(), bytes) && flush_to_disk(file.get()) && file.close();
}

} // namespace

namespace detail {

FileHooks& file_hooks()
{
    static FileHooks hooks;
    return hooks;
}

} // namespace detail

LoadResult load_regular_file(const std::string& path)
{
    if (path.empty())
        return {};
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? LoadStatus::Missing : LoadStatus::Failed, {}};
    if (!S_ISREG(info.st_mode))
        return {};

    // Non-blocking, so a fifo swapped in after the check cannot hang us.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return {errno == ENOENT ? LoadStatus::Missing : LoadStatus::Failed, {}};
    if (::fstat(file.get(), &info) != 0)
        return {LoadStatus::Failed, {}};
    if (!S_ISREG(info.st_mode))
        return {};
    auto size_reported = detail::file_hooks().size_reported;
    if (size_reported && !size_reported(path))
        info.st_size = 0;
    if (info.st_size > static_cast<off_t>(kMaxLoadBytes))
        return {LoadStatus::Failed, {}};

    auto hook = detail::file_hooks().before_read;
    LoadResult result{LoadStatus::Loaded, {}};
    if ((hook && !hook(path)) || !read_all(file.get(), result.bytes, kMaxLoadBytes))
        return {LoadStatus::Failed, {}};
    return result;
}

std::optional<std::string> save_target(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? std::optional(path) : std::nullopt;
    if (S_ISREG(info.st_mode))
        return path;
    if (!S_ISLNK(info.st_mode))
        return std::nullopt;

    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved || ::stat(resolved.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::string(resolved.get());
}

bool replace_file(const std::string& target, std::string_view bytes)
{
    // The rename needs only the folder's permission, so ask the file itself
    // whether the player lets it change. Opening it, without truncating,
    // also answers for read-only mounts and access lists.
    FileDescriptor old(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (old.get() < 0 && errno != ENOENT)
        return false;
    remove_stale_temp_files(target);

    std::string temp = temp_template(target);
    auto temp_error = detail::file_hooks().temp_file_error;
    const int forced = temp_error ? temp_error(target) : 0;
    if (forced != 0)
        errno = forced;
    // Created with 0666 less the umask, as a plain new file would be.
    FileDescriptor file(forced != 0 ? -1 : g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, 0666));
    if (file.get() < 0) {
        // Only a folder that refuses new files calls for the unsafe way: on
        // a full disk the file would be emptied and perhaps never refilled.
        bool folder_closed = errno == EACCES || errno == EPERM;
        return folder_closed && old.get() >= 0 && write_in_place(old, bytes);
    }

    bool written = write_temp_file(file, target, bytes);
    auto hook = detail::file_hooks().before_rename;
    if (!written || (hook && !hook(temp)) || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    sync_folder(target);
    return true;
}

} // namespace storage
