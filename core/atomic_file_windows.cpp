/*
 * Writes files through a temporary and reads them with a size cap, on Windows.
 * write_file_atomically makes a uniquely named temporary beside the target and fills it through
 * write_all. It then optionally flushes the file, closes it and renames it over the target; a
 * failure at any step after creation deletes the temporary. read_file opens a path without
 * following links, refuses anything but a plain disk file within the cap, and reads it in chunks.
 * remove_stale_temporaries deletes files named after the target plus the marker.
 */
#include "core/atomic_file.h"

#include "core/windows_text.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace saklavar::core {
namespace {

constexpr std::wstring_view kTemporaryMarker = L".tmp-";

// Owns one Win32 handle and closes it on destruction unless close() already ran; close() marks the
// handle invalid, so it is never closed twice.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (valid())
            ::CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    bool close() {
        const bool closed = ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

std::string last_error_text(const std::string& what) { return system_error_text(what, ::GetLastError()); }

bool write_all(HANDLE file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a DWORD length, so a larger span goes out in pieces of at most 1 GiB. A
        // partial write advances the span and loops, and a write of zero bytes counts as failure
        // so the loop cannot spin forever.
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

// A new, never-existing name beside the target: CREATE_NEW refuses a taken one.
std::wstring temporary_name(const std::filesystem::path& target) {
    // The process id, a per-process counter and the tick count make each name distinct, e.g.
    // "notes.json.tmp-4120-7-912345".
    static std::atomic<unsigned> counter{0};
    return target.native() + std::wstring(kTemporaryMarker) + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter.fetch_add(1)) + L"-" + std::to_wstring(::GetTickCount64());
}

} // namespace

Result<void> write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                   ExistingFile existing, Sync sync) {
    std::wstring temporary;
    HANDLE created = INVALID_HANDLE_VALUE;
    // Up to 16 names are tried. Only a name clash (ERROR_FILE_EXISTS) earns another attempt; any
    // other error ends the loop and is reported just below.
    for (int attempt = 0; attempt < 16 && created == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = temporary_name(target);
        // No sharing: nobody reads a half-written file. The file inherits the
        // folder's access list, which is private to the user.
        created = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
        if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    FileHandle file(created);
    if (!file.valid())
        return make_error(last_error_text("geçici dosya oluşturulamadı"));
    // The error text is built before closing and deleting, so GetLastError still describes the
    // step that failed.
    auto fail = [&](const std::string& what) -> Result<void> {
        auto error = make_error(last_error_text(what));
        if (file.valid())
            file.close();
        ::DeleteFileW(temporary.c_str());
        return error;
    };
    if (!write_all(file.get(), bytes))
        return fail("dosya yazılamadı");
    if (sync == Sync::yes && !::FlushFileBuffers(file.get()))
        return fail("dosya diske yazılamadı");
    if (!file.close())
        return fail("dosya kapatılamadı");

    // MoveFileExW within one folder is an atomic rename; without
    // MOVEFILE_REPLACE_EXISTING it refuses an existing target.
    DWORD flags = sync == Sync::yes ? MOVEFILE_WRITE_THROUGH : 0;
    if (existing == ExistingFile::replace)
        flags |= MOVEFILE_REPLACE_EXISTING;
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), flags)) {
        const DWORD code = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
            return make_error("dosya yerine konamadı: dosya zaten var");
        return make_error(system_error_text("dosya yerine konamadı", code));
    }
    return {};
}

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // FILE_FLAG_OPEN_REPARSE_POINT: a link is opened as itself, then refused below.
    // Shared for writing and deleting too: the file may be a journal this process
    // appends to, and a rename over it or its deletion must not fail because it
    // is being read (the reader keeps what it opened, as on Linux).
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        // Opening a folder fails with access denied, so that error on a directory is turned into
        // the same "not a regular file" refusal as the checks below.
        if (::GetLastError() == ERROR_ACCESS_DENIED && std::filesystem::is_directory(path))
            return make_error("düzenli bir dosya değil");
        return make_error(last_error_text("dosya açılamadı"));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info))
        return make_error(last_error_text("dosya okunamadı"));
    if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return make_error("düzenli bir dosya değil");
    // The size is checked before allocating, so max_bytes bounds memory: a 2 MiB file against a 1
    // MiB cap fails without reading a byte.
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > max_bytes)
        return make_error("dosya beklenenden büyük");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 0x40000000u));
        if (!::ReadFile(file.get(), bytes.data() + filled, want, &got, nullptr))
            return make_error(last_error_text("dosya okunamadı"));
        // A file that shrank while being read ends the loop early, and the buffer is cut to what
        // was read, so the result may be shorter than the size above.
        if (got == 0)
            break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

// Errors are ignored: an unreadable folder gives an empty iteration, and a file that cannot be
// removed stays. The prefix holds the target's own name, so only its temporaries match.
void remove_stale_temporaries(const std::filesystem::path& target) {
    std::error_code ignored;
    const std::wstring prefix = target.filename().native() + std::wstring(kTemporaryMarker);
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ignored)) {
        if (entry.path().filename().native().starts_with(prefix))
            std::filesystem::remove(entry.path(), ignored);
    }
}

} // namespace saklavar::core
