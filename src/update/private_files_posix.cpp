#include "update/private_files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update/path_text.h"

namespace saklavar::update {

// POSIX has no share modes: holding keeps the descriptor, the 0700 folder keeps others out.
struct HeldFile::Handle {
    int fd = -1;
    ~Handle()
    {
        if (fd >= 0)
            close(fd);
    }
};

HeldFile::HeldFile(std::filesystem::path path, std::unique_ptr<Handle> handle)
    : path_(std::move(path)), handle_(std::move(handle))
{
}
HeldFile::HeldFile(HeldFile&&) noexcept = default;
HeldFile& HeldFile::operator=(HeldFile&&) noexcept = default;
HeldFile::~HeldFile() = default;

Result<bool> create_private_directory(const std::filesystem::path& path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    return make_error("could not create the folder " + utf8_from_path(path) + ": " + std::strerror(errno));
}

Result<HeldFile> write_new_held_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    auto handle = std::make_unique<HeldFile::Handle>();
    handle->fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle->fd < 0)
        return make_error("could not create " + utf8_from_path(path) + ": " + std::strerror(errno));
    std::size_t written = 0;
    while (written < bytes.size()) {
        auto count = write(handle->fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return make_error("could not write " + utf8_from_path(path) + ": " + std::strerror(errno));
        written += static_cast<std::size_t>(count);
    }
    if (fsync(handle->fd) != 0)
        return make_error("could not write " + utf8_from_path(path) + ": " + std::strerror(errno));
    return HeldFile(path, std::move(handle));
}

Result<HeldFile> hold_file(const std::filesystem::path& path)
{
    auto handle = std::make_unique<HeldFile::Handle>();
    handle->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle->fd < 0)
        return make_error("could not open " + utf8_from_path(path) + ": " + std::strerror(errno));
    return HeldFile(path, std::move(handle));
}

} // namespace saklavar::update
