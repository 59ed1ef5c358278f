#pragma once
// A ZIP archive held in memory, read through its central directory: stored and
// deflated entries, ZIP64 sizes and offsets. Nothing is written here; the caller
// decides what an entry may become on disk.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace saklavar::update {

struct ZipEntry {
    enum class Kind { File, Directory, Link, Other };

    std::string name; // as stored, UTF-8; a folder's name may end in "/"
    Kind kind = Kind::File;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t data_offset = 0; // where the entry's data starts in the archive
};

// Every entry of the central directory, in its order. Fails when the directory
// or any local header lies outside the archive, an entry is encrypted or uses a
// compression method other than stored or deflate, or a name is not UTF-8.
Result<std::vector<ZipEntry>> read_zip_directory(std::span<const std::uint8_t> archive);

using ZipSink = std::function<Result<void>(std::span<const std::uint8_t>)>;

// Hands the entry's uncompressed data to `sink` block by block; fails when the
// data is cut short, larger than declared, or its checksum does not match.
Result<void> read_zip_entry(std::span<const std::uint8_t> archive, const ZipEntry& entry, const ZipSink& sink);

} // namespace saklavar::update
