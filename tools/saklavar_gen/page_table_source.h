#pragma once
// Generates the C++ source of compiled_page_table() from the page folder: every
// file Brotli-compressed under its key, and for every HTML page the SHA-256
// hash source of each inline script, recomputed on each run.
#include <filesystem>
#include <string>

#include "common/result.h"

namespace saklavar::gen {

Result<std::string> make_page_table_source(const std::filesystem::path& page_folder);

// "'sha256-<standard base64 of the SHA-256 digest>'" of `text`.
std::string sha256_source(std::string_view text);

} // namespace saklavar::gen
