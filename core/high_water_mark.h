#pragma once
// The high-water mark beside the vault (`kasa.nrv.sayac`): the highest placeholder
// number of each type this machine has handed out. An older copy of the vault put
// back (a backup restored) would otherwise hand the same numbers out again, and an
// earlier masked document would be filled with another person's data.
//
//   magic "NRVSAYAC" (8) | count u32 | count × u32 | tag (16)
//
// The tag is keyed BLAKE2b-128 with a key derived from the vault's identity (kept
// inside the vault across changes of its master key), so an older copy of the same
// vault can check it and a file from elsewhere is ignored.
#include "common/result.h"
#include "core/secure_memory.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace saklavar::core {

std::filesystem::path high_water_mark_path(const std::filesystem::path& vault_file);

// nullopt: no file, or one this vault cannot check (damaged, foreign, from before).
std::optional<std::vector<std::uint32_t>> read_high_water_mark(
    const std::filesystem::path& file, std::span<const std::uint8_t> key);

// Replaced atomically but not synced: it is written after every new placeholder.
Result<void> write_high_water_mark(const std::filesystem::path& file, std::span<const std::uint32_t> numbers,
    std::span<const std::uint8_t> key);

} // namespace saklavar::core
