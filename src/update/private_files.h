#pragma once
// Where a verified package waits for its installer: a folder only this user may
// open, and an installer file nobody can change until the shell has started it.
// One implementation per platform, chosen by the build.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>

#include "common/result.h"

namespace saklavar::update {

// Makes `path` as a new folder only the current user can open: mode 0700, or on
// Windows an access list naming this user alone instead of the one inherited from
// the temporary directory. False when something of that name exists already.
Result<bool> create_private_directory(const std::filesystem::path& path);

// A file kept open so that, on Windows, nobody may write, rename or delete it
// (shared for reading only) while this or a copy of it lives.
class HeldFile {
public:
    HeldFile(std::filesystem::path path, std::shared_ptr<void> handle)
        : path_(std::move(path)), handle_(std::move(handle))
    {
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::shared_ptr<void> handle_; // closes the file when the last copy goes
};

// Writes `bytes` to a new file (an existing one is never reused) and holds it.
Result<HeldFile> write_new_held_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Holds a file that exists already, such as one extracted from an archive.
Result<HeldFile> hold_file(const std::filesystem::path& path);

} // namespace saklavar::update
