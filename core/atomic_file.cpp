/*
 * Writes whole files through a temporary sibling, reads bounded regular files, and deletes
 * leftover temporaries. write_file_atomically creates the target name plus ".tmp-" plus six unique
 * characters, writes it and optionally fsyncs it, closes it, then renames it over the target or,
 * when replacing is refused, puts it in place only if no target exists. With Sync::yes the folder
 * is also fsynced, so the new name survives a crash. Every failure before the file is in place
 * unlinks the temporary. remove_stale_temporaries deletes names with that prefix, such as ones
 * left by a crash before the rename.
 */
#include "core/atomic_file.h"

#include "common/file_descriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace saklavar::core {
namespace {

constexpr std::string_view kTemporaryMarker = ".tmp-";

std::string system_error_text(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

bool write_all(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

Result<void> sync_folder(const std::filesystem::path& folder)
{
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0)
        return make_error(system_error_text("klasör diske yazılamadı"));
    return {};
}

// Moves the temporary file into place without ever replacing an existing target.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // With RENAME_NOREPLACE the call fails with EEXIST instead of overwriting an existing target.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL comes from file systems that refuse the flag and ENOSYS from kernels without the
    // call. Any other error, EEXIST included, goes back with errno intact for the caller's
    // message.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // File systems without RENAME_NOREPLACE: link() refuses an existing target too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return -1;
    ::unlink(from.c_str());
    return 0;
}

} // namespace

Result<void> write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
    ExistingFile existing, Sync sync)
{
    // A bare file name has an empty parent, so the current folder is the one synced.
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::string temporary = target.string() + std::string(kTemporaryMarker) + "XXXXXX";
    // mkostemp fills in the XXXXXX inside temporary itself, so the later fchmod, unlink and rename
    // all use the real name.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC)); // mkostemp creates it with mode 0600
    if (fd.get() < 0)
        return make_error(system_error_text("geçici dosya oluşturulamadı"));
    auto fail = [&](const std::string& what) -> Result<void> {
        auto error = make_error(system_error_text(what));
        ::unlink(temporary.c_str());
        return error;
    };
    if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0)
        return fail("dosya izinleri ayarlanamadı");
    if (!write_all(fd.get(), bytes))
        return fail("dosya yazılamadı");
    if (sync == Sync::yes && ::fsync(fd.get()) != 0)
        return fail("dosya diske yazılamadı");
    // close is checked because some write errors are reported only when the file is closed.
    if (fd.close() != 0)
        return fail("dosya kapatılamadı");

    const int renamed = existing == ExistingFile::replace ? ::rename(temporary.c_str(), target.c_str())
                                                          : rename_without_replacing(temporary, target);
    if (renamed != 0)
        return fail(errno == EEXIST ? std::string("dosya zaten var") : std::string("dosya yerine konamadı"));
    // Syncing the folder makes the rename itself durable. A failure here leaves the new file in
    // place.
    return sync == Sync::yes ? sync_folder(folder) : Result<void> {};
}

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path, std::size_t max_bytes)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        return make_error(system_error_text("dosya açılamadı"));
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return make_error(system_error_text("dosya okunamadı"));
    if (!S_ISREG(info.st_mode))
        return make_error("düzenli bir dosya değil");
    // The size is checked before allocating, so an oversized file is refused without being read.
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes)
        return make_error("dosya beklenenden büyük");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return make_error(system_error_text("dosya okunamadı"));
        // If the file shrank while it was being read, the loop stops, and the resize keeps only
        // the bytes actually read.
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

void remove_stale_temporaries(const std::filesystem::path& target)
{
    std::error_code ignored;
    const std::string prefix = target.filename().string() + std::string(kTemporaryMarker);
    // The error_code overloads keep a missing or unreadable folder, or a failed removal, from
    // throwing; such entries are simply skipped.
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ignored)) {
        if (entry.path().filename().string().starts_with(prefix))
            std::filesystem::remove(entry.path(), ignored);
    }
}

} // namespace saklavar::core
