#pragma once
// Serving the embedded page: lookup in the compiled page table, Brotli
// decompression on every request, and the content policy composed per response.
// Platform-free: the web-view backend only forwards its requests here.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace saklavar::config {

struct AssetResponse {
    int status = 200;
    std::string mime_type; // "text/html", "text/plain" …
    // Content-Type, Content-Security-Policy (HTML only), Access-Control-Allow-Origin.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Answers a request for the local origin from the compiled page table and the
// compiled configuration. `path` is the URL's path without query or fragment.
AssetResponse respond_to_asset_request(std::string_view path, std::string_view window_origin);

} // namespace saklavar::config
