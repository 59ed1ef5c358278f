#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace saklavar::gen {

Result<std::string> read_file(const std::filesystem::path& file);

// Writes through a temporary file and a rename, so a failed run never leaves a
// half-written source behind that a later build would take as up to date.
Result<void> write_file_atomically(const std::filesystem::path& file, std::string_view content);

} // namespace saklavar::gen
