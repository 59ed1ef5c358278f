#include "core/append_only_file.h"

#include "common/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace saklavar::core {

struct AppendOnlyFile::Handle {
    explicit Handle(int descriptor)
        : fd(descriptor)
    { }
    FileDescriptor fd;
};

namespace {

std::string system_error_text(const std::string& what)
{
    return what + ": " + std::strerror(errno);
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
    auto handle = std::make_unique<Handle>(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (handle->fd.get() < 0)
        return make_error(system_error_text("günlük dosyası açılamadı"));
    const off_t end = ::lseek(handle->fd.get(), 0, SEEK_END);
    if (end < 0)
        return make_error(system_error_text("günlük dosyası okunamadı"));
    if (static_cast<std::uint64_t>(end) != keep) {
        if (::ftruncate(handle->fd.get(), static_cast<off_t>(keep)) != 0
            || ::fdatasync(handle->fd.get()) != 0)
            return make_error(system_error_text("günlük dosyasının yarım kalan kaydı kesilemedi"));
    }
    return AppendOnlyFile(std::move(handle), keep);
}

Result<void> AppendOnlyFile::append(std::span<const std::uint8_t> bytes)
{
    std::uint64_t at = size_;
    std::span<const std::uint8_t> rest = bytes;
    while (!rest.empty()) {
        const ssize_t written = ::pwrite(handle_->fd.get(), rest.data(), rest.size(), static_cast<off_t>(at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        rest = rest.subspan(static_cast<std::size_t>(written));
        at += static_cast<std::uint64_t>(written);
    }
    if (rest.empty() && ::fdatasync(handle_->fd.get()) == 0) {
        size_ = at;
        return {};
    }
    auto error = make_error(system_error_text("günlük dosyasına yazılamadı"));
    // Best effort: the record is incomplete either way, and a reader drops a torn tail.
    [[maybe_unused]] const int cut = ::ftruncate(handle_->fd.get(), static_cast<off_t>(size_));
    return error;
}

} // namespace saklavar::core
