// The Windows side of file_io.h, on the Win32 file API with UTF-16 paths.
// What POSIX says with permission bits Windows says with the read-only
// attribute: a read-only file is never replaced. Readers elsewhere may hold
// the file open (a virus scanner, an editor): every handle here shares read,
// write and delete, and the final rename retries while it is refused.
#include "storage/file_io.h"

#include <glib.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace storage {
namespace {

std::wstring wide(const std::string& utf8)
{
    std::unique_ptr<gunichar2, decltype(&g_free)> w(
        g_utf8_to_utf16(utf8.c_str(), -1, nullptr, nullptr, nullptr), &g_free);
    return w ? std::wstring(reinterpret_cast<const wchar_t*>(w.get())) : std::wstring();
}

std::string narrow(const std::wstring& utf16)
{
    std::unique_ptr<char, decltype(&g_free)> s(
        g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(utf16.c_str()), -1, nullptr, nullptr, nullptr), &g_free);
    return s ? std::string(s.get()) : std::string();
}

class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) { }
    ~Handle()
    {
        if (valid())
            ::CloseHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool valid() const { return m_h != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_h; }
    void reset(HANDLE h)
    {
        if (valid())
            ::CloseHandle(m_h);
        m_h = h;
    }
    bool close()
    {
        HANDLE h = std::exchange(m_h, INVALID_HANDLE_VALUE);
        return ::CloseHandle(h) != 0;
    }

private:
    HANDLE m_h;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_missing_error(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

size_t last_separator(const std::wstring& path)
{
    for (size_t i = path.size(); i-- > 0;)
        if (is_separator(path[i]))
            return i;
    return std::wstring::npos;
}

std::wstring folder_of(const std::wstring& path)
{
    size_t at = last_separator(path);
    return at == std::wstring::npos ? L"." : path.substr(0, at);
}

std::wstring name_of(const std::wstring& path)
{
    size_t at = last_separator(path);
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

constexpr size_t kTempRandomLength = 6;
constexpr ULONGLONG kStaleSeconds = 60;

std::wstring temp_prefix(const std::wstring& target) { return L"." + name_of(target) + L".skitterlark-"; }

std::wstring temp_path(const std::wstring& target)
{
    static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring tail;
    for (size_t i = 0; i < kTempRandomLength; ++i)
        tail += kLetters[g_random_int_range(0, 62)];
    size_t at = last_separator(target);
    std::wstring head = at == std::wstring::npos ? L"" : target.substr(0, at + 1);
    return head + temp_prefix(target) + tail;
}

bool is_temp_name(const std::wstring& name, const std::wstring& prefix)
{
    if (name.size() != prefix.size() + kTempRandomLength || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + prefix.size(), name.end(),
        [](wchar_t c) { return c < 128 && g_ascii_isalnum(static_cast<char>(c)); });
}

ULONGLONG seconds(const FILETIME& t) { return ((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000000; }

// A save cut short leaves its new file behind. Only what is surely ours
// goes: our pattern, a plain file, older than any save still in progress.
void remove_stale_temp_files(const std::wstring& target)
{
    const std::wstring folder = folder_of(target);
    const std::wstring prefix = temp_prefix(target);
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\" + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    FILETIME now_ft;
    ::GetSystemTimeAsFileTime(&now_ft);
    const ULONGLONG now = seconds(now_ft);
    do {
        const DWORD odd = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
        if ((found.dwFileAttributes & odd) || !is_temp_name(found.cFileName, prefix))
            continue;
        if (now > seconds(found.ftLastWriteTime) + kStaleSeconds)
            ::DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

bool read_all(HANDLE file, std::string& out, size_t limit)
{
    char buffer[64 * 1024];
    for (;;) {
        DWORD room = static_cast<DWORD>(std::min(sizeof buffer, limit + 1 - out.size()));
        DWORD n = 0;
        if (!::ReadFile(file, buffer, room, &n, nullptr))
            return false;
        if (n == 0)
            return true;
        out.append(buffer, n);
        if (out.size() > limit)
            return false;
    }
}

bool write_all(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
        DWORD n = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &n, nullptr) || n == 0)
            return false;
        bytes.remove_prefix(n);
    }
    return true;
}

// No crash safety, but the new best is kept where no new file can be made.
bool write_in_place(Handle& file, std::string_view bytes)
{
    LARGE_INTEGER zero{};
    return ::SetFilePointerEx(file.get(), zero, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get())
        && write_all(file.get(), bytes) && ::FlushFileBuffers(file.get()) && file.close();
}

// A reader that did not share delete access blocks the rename for as long
// as it holds the file; scanners and indexers let go within moments.
bool move_over(const std::wstring& from, const std::wstring& to)
{
    constexpr int kAttempts = 20;
    constexpr DWORD kPauseMs = 50;
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        DWORD error = ::GetLastError();
        bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
        if (!busy || attempt + 1 == kAttempts)
            return false;
        ::Sleep(kPauseMs);
    }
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
    const std::wstring w = wide(path);
    if (w.empty())
        return {};
    DWORD attributes = ::GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return { is_missing_error(::GetLastError()) ? LoadStatus::Missing : LoadStatus::Failed, {} };
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {};

    Handle file(::CreateFileW(w.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return { is_missing_error(::GetLastError()) ? LoadStatus::Missing : LoadStatus::Failed, {} };
    // Devices (NUL, COM1) and pipes are not files.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return {};
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size))
        return { LoadStatus::Failed, {} };
    if (static_cast<unsigned long long>(size.QuadPart) > kMaxLoadBytes)
        return { LoadStatus::Failed, {} };

    auto hook = detail::file_hooks().before_read;
    LoadResult result { LoadStatus::Loaded, {} };
    if ((hook && !hook(path)) || !read_all(file.get(), result.bytes, kMaxLoadBytes))
        return { LoadStatus::Failed, {} };
    return result;
}

std::optional<std::string> save_target(const std::string& path)
{
    const std::wstring w = wide(path);
    if (w.empty())
        return std::nullopt;
    DWORD attributes = ::GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return is_missing_error(::GetLastError()) ? std::optional(path) : std::nullopt;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return std::nullopt;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;

    // A link: save to the file it resolves to, so the link is kept.
    Handle file(::CreateFileW(w.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK)
        return std::nullopt;
    wchar_t resolved[MAX_PATH * 4];
    DWORD n = ::GetFinalPathNameByHandleW(file.get(), resolved, DWORD(std::size(resolved)), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= std::size(resolved))
        return std::nullopt;
    std::wstring target(resolved, n);
    if (target.starts_with(L"\\\\?\\UNC\\"))
        target = L"\\\\" + target.substr(8);
    else if (target.starts_with(L"\\\\?\\"))
        target = target.substr(4);
    DWORD resolved_attributes = ::GetFileAttributesW(target.c_str());
    if (resolved_attributes == INVALID_FILE_ATTRIBUTES || (resolved_attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return narrow(target);
}

bool replace_file(const std::string& target_utf8, std::string_view bytes)
{
    const std::wstring target = wide(target_utf8);
    if (target.empty())
        return false;

    // The read-only attribute is the player's "do not change this file";
    // MoveFileEx alone would replace it anyway.
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && !is_missing_error(::GetLastError()))
        return false;
    if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    // Opening it for writing also asks access lists and read-only media.
    Handle old(exists ? ::CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)
                      : INVALID_HANDLE_VALUE);
    if (exists && !old.valid())
        return false;
    remove_stale_temp_files(target);

    std::wstring temp;
    Handle file(INVALID_HANDLE_VALUE);
    for (int attempt = 0; attempt < 8 && !file.valid(); ++attempt) {
        temp = temp_path(target);
        file.reset(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD error = file.valid() ? ERROR_SUCCESS : ::GetLastError();
        if (error == ERROR_ACCESS_DENIED)
            return old.valid() && write_in_place(old, bytes);
        if (error != ERROR_SUCCESS && error != ERROR_FILE_EXISTS)
            return false;
    }
    if (!file.valid())
        return false;
    old.close(); // nothing of ours may stand in the rename's way

    bool written = write_all(file.get(), bytes) && ::FlushFileBuffers(file.get()) && file.close();
    // The replaced file's hidden attribute carries over, as its mode does on
    // POSIX; read-only never gets here.
    if (written && exists && (attributes & FILE_ATTRIBUTE_HIDDEN))
        ::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_HIDDEN);
    auto hook = detail::file_hooks().before_rename;
    if (!written || (hook && !hook(narrow(temp))) || !move_over(temp, target)) {
        if (file.valid())
            file.close();
        ::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

} // namespace storage
