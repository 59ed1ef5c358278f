#include "core/append_only_file.h"

#include "core/windows_text.h"

#include <windows.h>

namespace saklavar::core {

struct AppendOnlyFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (file != INVALID_HANDLE_VALUE)
            ::CloseHandle(file);
    }
};

namespace {

std::string last_error_text(const std::string& what)
{
    return system_error_text(what, ::GetLastError());
}

bool set_end(HANDLE file, std::uint64_t size)
{
    LARGE_INTEGER at {};
    at.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

} // namespace

AppendOnlyFile::AppendOnlyFile(std::unique_ptr<Handle> handle, std::uint64_t size)
    : handle_(std::move(handle))
    , size_(size)
{ }
AppendOnlyFile::AppendOnlyFile(AppendOnlyFile&&) noexcept = default;
AppendOnlyFile& AppendOnlyFile::operator=(AppendOnlyFile&&) noexcept = default;
AppendOnlyFile::~AppendOnlyFile() = default;

Result<AppendOnlyFile> AppendOnlyFile::open(const std::filesystem::path& path, std::uint64_t keep)
{
    auto handle = std::make_unique<Handle>();
    // Write-through: each write reaches the disk before WriteFile returns; the
    // flush after it covers the file's size and any cache the device keeps.
    // Shared like a file on Linux: while the journal is held open here, the vault
    // must still be opened again (reading it, opening it for writing after a
    // reopen) and a fold or a change of secrets must be able to delete it.
    handle->file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle->file == INVALID_HANDLE_VALUE)
        return make_error(last_error_text("günlük dosyası açılamadı"));
    LARGE_INTEGER size {};
    if (!::GetFileSizeEx(handle->file, &size))
        return make_error(last_error_text("günlük dosyası okunamadı"));
    if (static_cast<std::uint64_t>(size.QuadPart) != keep) {
        if (!set_end(handle->file, keep) || !::FlushFileBuffers(handle->file))
            return make_error(last_error_text("günlük dosyasının yarım kalan kaydı kesilemedi"));
    }
    return AppendOnlyFile(std::move(handle), keep);
}

Result<void> AppendOnlyFile::append(std::span<const std::uint8_t> bytes)
{
    LARGE_INTEGER at {};
    at.QuadPart = static_cast<LONGLONG>(size_);
    bool ok = ::SetFilePointerEx(handle_->file, at, nullptr, FILE_BEGIN) != 0;
    std::span<const std::uint8_t> rest = bytes;
    while (ok && !rest.empty()) {
        const DWORD chunk = rest.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(rest.size());
        DWORD written = 0;
        ok = ::WriteFile(handle_->file, rest.data(), chunk, &written, nullptr) && written > 0;
        if (ok)
            rest = rest.subspan(written);
    }
    if (ok && ::FlushFileBuffers(handle_->file)) {
        size_ += bytes.size();
        return {};
    }
    auto error = make_error(last_error_text("günlük dosyasına yazılamadı"));
    (void)set_end(handle_->file, size_); // a reader drops a torn tail anyway
    return error;
}

} // namespace saklavar::core
