#include "core/folder_lock.h"

#include "core/windows_text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace saklavar::core {

Result<FolderLock> FolderLock::acquire(const std::filesystem::path& folder) {
    const auto path = folder / "kasa.lock";
    // Opened without sharing: a second core's open fails while this one lives,
    // and the system drops the hold when the process ends, however it ends.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
            return make_error("Bu kasa klasörünü başka bir çekirdek kullanıyor: " + utf8_from_wide(folder.native()));
        return make_error(system_error_text("Kasa kilit dosyası açılamadı (" + utf8_from_wide(path.native()) + ")", code));
    }
    // The lock keeps a descriptor like its other half; the C runtime owns the handle from here on.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR);
    if (fd < 0) {
        ::CloseHandle(handle);
        return make_error("Kasa kilit dosyası açılamadı (" + utf8_from_wide(path.native()) + ")");
    }
    return FolderLock(fd);
}

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::_close(fd_);
}

} // namespace saklavar::core
