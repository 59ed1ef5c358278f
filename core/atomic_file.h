#pragma once
// Durable file replacement: a reader (or a crash at any moment) sees either the
// old file or the new one, never a mix.
#include "common/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace saklavar::core {

enum class ExistingFile { replace, keep };
// Sync::no skips the syncs: for a small file whose loss in a power cut costs nothing
// but a warning, and which is written on the request path.
enum class Sync { yes, no };

// Writes a temporary file beside `target` (mode 0600), syncs it, renames it over
// `target` and syncs the folder. With ExistingFile::keep an existing target is
// left untouched and the call fails.
Result<void> write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
    ExistingFile existing, Sync sync = Sync::yes);

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path, std::size_t max_bytes);

// Temporary files that a crash left behind (only safe while no one else writes).
void remove_stale_temporaries(const std::filesystem::path& target);

} // namespace saklavar::core
