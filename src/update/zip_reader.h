#pragma once
// The entries of an update package (a ZIP archive held in memory) as the
// extraction sees them, read through libzip. Nothing is written here; the caller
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
    std::uint64_t size = 0;
    std::uint64_t index = 0; // position in the central directory
};

// Every entry of the central directory, in its order. Fails when the archive is
// damaged or cut short, an entry is encrypted or uses a compression method other
// than stored or deflate, or a name is not UTF-8.
Result<std::vector<ZipEntry>> read_zip_directory(std::span<const std::uint8_t> archive);

using ZipSink = std::function<Result<void>(std::span<const std::uint8_t>)>;

// Hands the entry's uncompressed data to `sink` block by block; fails when the
// data is cut short, larger than declared, or its checksum does not match.
Result<void> read_zip_entry(std::span<const std::uint8_t> archive, const ZipEntry& entry, const ZipSink& sink);

} // namespace saklavar::update
