/*
 * Folders are made with mode 0700, and files are created exclusively and written in full. Each
 * file's descriptor is then kept in a shared_ptr, so every copy of a HeldFile shares it and the
 * last copy closes it.
 */
#include "update/private_files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update/path_text.h"

namespace saklavar::update {

namespace {

// POSIX has no share modes: holding keeps the descriptor, the 0700 folder keeps others out.
std::shared_ptr<void> descriptor(int fd)
{
    // The int goes on the heap because shared_ptr<void> needs a pointer; the deleter closes the
    // descriptor and then frees the int.
    return std::shared_ptr<void>(new int(fd), [](void* held) {
        close(*static_cast<int*>(held));
        delete static_cast<int*>(held);
    });
}

} // namespace

Result<bool> create_private_directory(const std::filesystem::path& path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    // An existing entry of any kind, folder or file, gives false instead of an error.
    if (errno == EEXIST)
        return false;
    return make_error("could not create the folder " + utf8_from_path(path) + ": " + std::strerror(errno));
}

Result<HeldFile> write_new_held_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    // O_EXCL fails when the path exists, so an existing file is never opened; mode 0600 allows at
    // most the owner to read and write.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return make_error("could not create " + utf8_from_path(path) + ": " + std::strerror(errno));
    auto handle = descriptor(fd);
    std::size_t written = 0;
    while (written < bytes.size()) {
        auto count = write(fd, bytes.data() + written, bytes.size() - written);
        // An interrupted write is retried; a zero count ends with an error instead of looping.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return make_error("could not write " + utf8_from_path(path) + ": " + std::strerror(errno));
        written += static_cast<std::size_t>(count);
    }
    // The data is flushed to storage before the file is handed out.
    if (fsync(fd) != 0)
        return make_error("could not write " + utf8_from_path(path) + ": " + std::strerror(errno));
    return HeldFile(path, std::move(handle));
}

Result<HeldFile> hold_file(const std::filesystem::path& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return make_error("could not open " + utf8_from_path(path) + ": " + std::strerror(errno));
    return HeldFile(path, descriptor(fd));
}

} // namespace saklavar::update
