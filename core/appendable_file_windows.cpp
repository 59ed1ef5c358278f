#include "core/appendable_file.h"

#include "core/windows_text.h"

#include <windows.h>

namespace saklavar::core {

struct AppendableFile::Handle {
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

} // namespace

AppendableFile::AppendableFile(std::unique_ptr<Handle> handle)
    : handle_(std::move(handle))
{ }
AppendableFile::~AppendableFile() = default;

Result<std::unique_ptr<AppendableFile>> AppendableFile::open(const std::filesystem::path& path)
{
    auto handle = std::make_unique<Handle>();
    // Shared like a file on Linux: while the journal is held open here, the vault
    // must still be opened again (reading it, opening it for writing after a
    // reopen) and a fold or a change of secrets must be able to delete it.
    // Durability comes from FlushFileBuffers (data and size) in sync().
    handle->file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle->file == INVALID_HANDLE_VALUE)
        return make_error(last_error_text("günlük dosyası açılamadı"));
    return std::unique_ptr<AppendableFile>(new AppendableFile(std::move(handle)));
}

Result<std::uint64_t> AppendableFile::size()
{
    LARGE_INTEGER size {};
    if (!::GetFileSizeEx(handle_->file, &size))
        return make_error(last_error_text("günlük dosyası okunamadı"));
    return static_cast<std::uint64_t>(size.QuadPart);
}

Result<void> AppendableFile::write_at(std::uint64_t at, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        // Positioned by the OVERLAPPED offset, so a concurrent sync never sees a moved pointer.
        OVERLAPPED where {};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(handle_->file, bytes.data(), chunk, &written, &where) || written == 0)
            return make_error(last_error_text("günlük dosyasına yazılamadı"));
        bytes = bytes.subspan(written);
        at += written;
    }
    return {};
}

Result<void> AppendableFile::cut_to(std::uint64_t size)
{
    FILE_END_OF_FILE_INFO end {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(handle_->file, FileEndOfFileInfo, &end, sizeof end))
        return make_error(last_error_text("günlük dosyası kesilemedi"));
    return {};
}

Result<void> AppendableFile::sync()
{
    if (!::FlushFileBuffers(handle_->file))
        return make_error(last_error_text("günlük dosyası diske yazılamadı"));
    return {};
}

} // namespace saklavar::core
