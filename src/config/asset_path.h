#pragma once
// How a request path under the local origin finds its page-table key.
#include <array>
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/page_table.h"

namespace saklavar::config {

// One trailing "/" dropped, percent-decoded (ill-formed UTF-8 becomes U+FFFD),
// empty → "index.html", one leading "/" dropped.
std::string normalize_request_path(std::string_view path);

// The keys to try for a normalised path, in order: the path, the path + ".html",
// the path + "/index.html", and "/index.html"; each rooted at "/" with empty and
// "." components left out.
std::array<std::string, 4> candidate_keys(std::string_view normalized_path);

struct FoundAsset {
    std::string key;
    std::string bytes; // decompressed
};

// The first candidate that exists and decompresses; otherwise the error text
// "asset not found: <normalised path>".
Result<FoundAsset> find_asset(const PageTable& table, std::string_view request_path);

} // namespace saklavar::config
