#pragma once
// One core per vault folder: two writers would overwrite each other's saves.
#include "common/result.h"

#include <filesystem>

namespace saklavar::core {

class FolderLock final {
public:
    // Fails when another process holds the folder.
    static Result<FolderLock> acquire(const std::filesystem::path& folder);
    FolderLock(FolderLock&& other) noexcept
        : fd_(other.fd_)
    {
        other.fd_ = -1;
    }
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(int fd)
        : fd_(fd)
    { }
    int fd_;
};

} // namespace saklavar::core
