#pragma once
// A file that only grows: the vault's journal. write() adds bytes after the last
// ones; they are durable once a sync covers them (fdatasync here, FlushFileBuffers
// on Windows). Syncs are shared: requests that wrote one after another and then
// wait together are covered by one sync (group commit). A failed write cuts the
// file back so the next one starts where the last good record ended.
#include "common/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace saklavar::core {

class AppendOnlyFile final {
    struct Shared;

public:
    // Opens an existing file to append after its first `keep` bytes; anything
    // behind them (a record torn by a crash) is cut off first.
    static Result<AppendOnlyFile> open(const std::filesystem::path& path, std::uint64_t keep);

    AppendOnlyFile(AppendOnlyFile&&) noexcept;
    AppendOnlyFile& operator=(AppendOnlyFile&&) noexcept;
    ~AppendOnlyFile();

    // One writer at a time (the vault's lock); syncs may run on any thread meanwhile.
    Result<void> write(std::span<const std::uint8_t> bytes);
    // write() and a sync covering it.
    Result<void> append(std::span<const std::uint8_t> bytes);

    // Everything written so far; wait() returns once it is durable. Holds the file
    // open, so it may outlive this object (a journal retired meanwhile).
    class SyncPoint {
    public:
        Result<void> wait() const;

    private:
        friend class AppendOnlyFile;
        SyncPoint(std::shared_ptr<Shared> shared, std::uint64_t end);
        std::shared_ptr<Shared> shared_;
        std::uint64_t end_ = 0;
    };
    SyncPoint sync_point() const;
    bool everything_durable() const;
    // A sync failed: what was written since the last good one may not be on disk,
    // and every later wait fails. Write the whole vault and start a new journal.
    bool broken() const;

    std::uint64_t size() const;

private:
    explicit AppendOnlyFile(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
};

} // namespace saklavar::core
