/*
 * Keeps an append-only journal on top of AppendableFile, with one Shared state held by the file
 * object and by every SyncPoint it hands out. write() puts bytes at the current end and then
 * advances written. A SyncPoint records that end, and wait() syncs under a mutex only if durable
 * has not reached it yet, so one sync covers every write finished before it started. A failed sync
 * sets broken, after which writes and uncovered waits fail. open() cuts a torn tail first, so
 * written and durable both start at keep.
 */
#include "core/append_only_file.h"

#include "core/appendable_file.h"

#include <atomic>
#include <mutex>

namespace saklavar::core {

struct AppendOnlyFile::Shared {
    std::unique_ptr<AppendableFile> file;
    std::atomic<std::uint64_t> written { 0 }; // set by the one writer
    // Highest offset known to be on disk. It is raised only under syncing, to the written value
    // read just before that sync.
    std::atomic<std::uint64_t> durable { 0 };
    std::atomic<bool> broken { false };
    std::mutex syncing; // one sync at a time; those who wait meanwhile are covered by the next
};

AppendOnlyFile::AppendOnlyFile(std::shared_ptr<Shared> shared)
    : shared_(std::move(shared))
{ }
AppendOnlyFile::AppendOnlyFile(AppendOnlyFile&&) noexcept = default;
AppendOnlyFile& AppendOnlyFile::operator=(AppendOnlyFile&&) noexcept = default;
AppendOnlyFile::~AppendOnlyFile() = default;

Result<AppendOnlyFile> AppendOnlyFile::open(const std::filesystem::path& path, std::uint64_t keep)
{
    auto shared = std::make_shared<Shared>();
    shared->file = TRY(AppendableFile::open(path));
    // When the file is longer than keep, the cut is synced before durable claims keep, so the
    // dropped tail cannot come back after a crash.
    if (TRY(shared->file->size()) != keep) {
        auto cut = shared->file->cut_to(keep);
        if (cut)
            cut = shared->file->sync();
        if (!cut)
            return make_error("günlük dosyasının yarım kalan kaydı kesilemedi: " + cut.error());
    }
    shared->written = keep;
    shared->durable = keep;
    return AppendOnlyFile(std::move(shared));
}

std::uint64_t AppendOnlyFile::size() const
{
    return shared_->written.load();
}

bool AppendOnlyFile::broken() const
{
    return shared_->broken.load();
}

bool AppendOnlyFile::everything_durable() const
{
    return shared_->durable.load() >= shared_->written.load();
}

Result<void> AppendOnlyFile::write(std::span<const std::uint8_t> bytes)
{
    if (broken())
        return make_error("günlük dosyası diske yazılamamıştı");
    // Only one writer runs at a time, so reading written here and storing it after the write
    // cannot lose another writer's bytes.
    const std::uint64_t at = shared_->written.load();
    if (auto written = shared_->file->write_at(at, bytes); !written) {
        // Best effort: the record is incomplete either way, and a reader drops a torn tail.
        (void)shared_->file->cut_to(at);
        return written;
    }
    // written moves only after the whole write succeeded, so a SyncPoint never covers a partly
    // written record.
    shared_->written = at + bytes.size();
    return {};
}

Result<void> AppendOnlyFile::append(std::span<const std::uint8_t> bytes)
{
    TRY_VOID(write(bytes));
    return sync_point().wait();
}

AppendOnlyFile::SyncPoint::SyncPoint(std::shared_ptr<Shared> shared, std::uint64_t end)
    : shared_(std::move(shared))
    , end_(end)
{ }

AppendOnlyFile::SyncPoint AppendOnlyFile::sync_point() const
{
    return SyncPoint(shared_, shared_->written.load());
}

Result<void> AppendOnlyFile::SyncPoint::wait() const
{
    Shared& shared = *shared_;
    // This check runs without the lock, so waiters already covered never queue behind a running
    // sync.
    if (shared.durable.load() >= end_)
        return {};
    std::lock_guard guard(shared.syncing);
    if (shared.durable.load() >= end_)
        return {}; // the sync that ran while this one waited covered it
    if (shared.broken.load())
        return make_error("günlük dosyası diske yazılamadı");
    // written is read before the sync, so durable never claims bytes that a concurrent write adds
    // while the sync runs; those are left for the next sync.
    const std::uint64_t target = shared.written.load();
    if (auto synced = shared.file->sync(); !synced) {
        shared.broken = true;
        return synced;
    }
    shared.durable = target;
    return {};
}

} // namespace saklavar::core
