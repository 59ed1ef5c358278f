#pragma once
// The system's side of the journal file (one file per platform): positioned
// writes, cutting back, and a sync that makes what was written durable.
#include "common/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace saklavar::core {

class AppendableFile final {
public:
    // Opens an existing file for writing, shared like a file on Linux: while it is
    // held open it can still be read, opened again and deleted.
    static Result<std::unique_ptr<AppendableFile>> open(const std::filesystem::path& path);
    ~AppendableFile();
    AppendableFile(const AppendableFile&) = delete;
    AppendableFile& operator=(const AppendableFile&) = delete;

    Result<std::uint64_t> size();
    Result<void> write_at(std::uint64_t at, std::span<const std::uint8_t> bytes);
    Result<void> cut_to(std::uint64_t size);
    // Safe to call while another thread writes.
    Result<void> sync();

private:
    struct Handle;
    explicit AppendableFile(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

} // namespace saklavar::core
