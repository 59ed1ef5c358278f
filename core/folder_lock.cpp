/*
 * Holds an exclusive flock on kasa.lock inside the folder for as long as the object lives; the
 * destructor's close releases it.
 */
#include "core/folder_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace saklavar::core {

Result<FolderLock> FolderLock::acquire(const std::filesystem::path& folder)
{
    const auto path = folder / "kasa.lock";
    // O_NOFOLLOW makes the open fail if a symlink stands in the lock file's place; O_CLOEXEC keeps
    // child processes from inheriting the descriptor.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return make_error("Kasa kilit dosyası açılamadı (" + path.string() + "): " + std::strerror(errno));
    // LOCK_NB makes a held lock fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return make_error("Bu kasa klasörünü başka bir çekirdek kullanıyor: " + folder.string());
    }
    return FolderLock(fd);
}

FolderLock::~FolderLock()
{
    // A moved-from lock has fd_ set to -1 and closes nothing.
    if (fd_ >= 0)
        ::close(fd_); // closing releases the lock
}

} // namespace saklavar::core
