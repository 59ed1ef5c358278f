#pragma once
// A file that only grows, one durable write at a time: the vault's journal.
// append() returns only once the bytes are on disk (fdatasync here, a flush of
// a write-through handle on Windows); a failed append cuts the file back so the
// next one starts where the last good record ended.
#include "common/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace saklavar::core {

class AppendOnlyFile final {
public:
    // Opens an existing file to append after its first `keep` bytes; anything
    // behind them (a record torn by a crash) is cut off first.
    static Result<AppendOnlyFile> open(const std::filesystem::path& path, std::uint64_t keep);

    AppendOnlyFile(AppendOnlyFile&&) noexcept;
    AppendOnlyFile& operator=(AppendOnlyFile&&) noexcept;
    ~AppendOnlyFile();

    Result<void> append(std::span<const std::uint8_t> bytes);
    std::uint64_t size() const { return size_; }

private:
    struct Handle;
    AppendOnlyFile(std::unique_ptr<Handle> handle, std::uint64_t size);

    std::unique_ptr<Handle> handle_;
    std::uint64_t size_ = 0;
};

} // namespace saklavar::core
