#pragma once
// A ZIP archive held in memory, read through libzip; and the one way we write
// one: the same archive with some entries' contents replaced, everything else
// copied as it is (compressed bytes included).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

struct zip;

namespace saklavar::zip {

struct Entry {
    std::uint64_t index = 0;
    std::string name; // the stored bytes, not converted: callers decide what a name may be
    std::uint16_t method = 0;
    bool encrypted = false;
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
    std::uint8_t host_system = 0; // "made by" system (3 Unix, 19 macOS, 0 DOS …)
    std::uint32_t external_attributes = 0;
};

using Sink = std::function<Result<void>(std::span<const std::uint8_t>)>;

class Archive final {
public:
    // Reads the central directory; `bytes` must outlive the archive. Local headers
    // are checked against the directory, so a damaged or truncated archive fails here.
    static Result<Archive> open(std::span<const std::uint8_t> bytes);
    ~Archive();
    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;

    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(std::string_view name) const;

    // Hands the entry's uncompressed data to `sink` block by block; fails when the
    // data is damaged, cut short or fails its checksum.
    Result<void> read(const Entry& entry, const Sink& sink) const;
    // The whole entry, refused (without inflating past it) when it grows beyond `limit`.
    Result<std::string> read_all(const Entry& entry, std::uint64_t limit) const;

private:
    Archive(::zip* archive, std::vector<Entry> entries);
    ::zip* archive_ = nullptr;
    std::vector<Entry> entries_;
};

struct Replacement {
    std::uint64_t index;
    std::string content;
};

// The archive with each named entry's content replaced (deflated anew); the other
// entries are copied without being decompressed.
Result<std::string> replace_entries(std::span<const std::uint8_t> bytes, const std::vector<Replacement>& replacements);

// A new archive of these files, deflated, in this order (for tests and benchmarks).
Result<std::string> create_archive(const std::vector<std::pair<std::string, std::string>>& files);

// libzip's words for what went wrong, in the phrasing our messages use.
std::string describe_zip_error(int code);

} // namespace saklavar::zip
