/*
 * Implements the Linux side of the journal file. It holds a write-only descriptor opened without
 * following a symlink and offers positioned writes, truncation and a data sync, each turning a
 * failure into an error that carries the strerror text.
 */
#include "core/appendable_file.h"

#include "common/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace saklavar::core {

struct AppendableFile::Handle {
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

AppendableFile::AppendableFile(std::unique_ptr<Handle> handle)
    : handle_(std::move(handle))
{ }
AppendableFile::~AppendableFile() = default;

Result<std::unique_ptr<AppendableFile>> AppendableFile::open(const std::filesystem::path& path)
{
    // Without O_CREAT the file must already exist, and O_NOFOLLOW makes the open fail if the last
    // path component is a symlink.
    auto handle = std::make_unique<Handle>(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (handle->fd.get() < 0)
        return make_error(system_error_text("günlük dosyası açılamadı"));
    return std::unique_ptr<AppendableFile>(new AppendableFile(std::move(handle)));
}

Result<std::uint64_t> AppendableFile::size()
{
    // This moves the descriptor's position, which does not matter because writes go through pwrite
    // at explicit offsets.
    const off_t end = ::lseek(handle_->fd.get(), 0, SEEK_END);
    if (end < 0)
        return make_error(system_error_text("günlük dosyası okunamadı"));
    return static_cast<std::uint64_t>(end);
}

Result<void> AppendableFile::write_at(std::uint64_t at, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        // pwrite neither uses nor moves the file position, and the loop carries on after short
        // writes from the new offset. A call interrupted by a signal is retried.
        const ssize_t written = ::pwrite(handle_->fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (written < 0 && errno == EINTR)
            continue;
        // A zero-byte result counts as a failure, so the loop cannot spin without progress.
        if (written <= 0)
            return make_error(system_error_text("günlük dosyasına yazılamadı"));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        at += static_cast<std::uint64_t>(written);
    }
    return {};
}

Result<void> AppendableFile::cut_to(std::uint64_t size)
{
    if (::ftruncate(handle_->fd.get(), static_cast<off_t>(size)) != 0)
        return make_error(system_error_text("günlük dosyası kesilemedi"));
    return {};
}

Result<void> AppendableFile::sync()
{
    // fdatasync flushes the data and the metadata needed to read it back, such as the size, but
    // not timestamps.
    if (::fdatasync(handle_->fd.get()) != 0)
        return make_error(system_error_text("günlük dosyası diske yazılamadı"));
    return {};
}

} // namespace saklavar::core
