/*
 * Maps a page-table key to a media type by its ending. It checks a fixed list of extensions in
 * order and falls back to application/octet-stream.
 */
#include "config/media_type.h"

#include <array>
#include <utility>

namespace saklavar::config {

std::string_view media_type_for(std::string_view key)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes { {
        { ".html", "text/html" },
        { ".htm", "text/html" },
        { ".css", "text/css" },
        { ".js", "text/javascript" },
        { ".mjs", "text/javascript" },
        { ".json", "application/json" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".ico", "image/vnd.microsoft.icon" },
        { ".woff2", "font/woff2" },
        { ".txt", "text/plain" },
        { ".wasm", "application/wasm" },
    } };
    for (const auto& [extension, type] : kTypes) {
        // The match is a case-sensitive suffix test, so "/INDEX.HTML" or a key without an
        // extension gets the fallback type.
        if (key.ends_with(extension))
            return type;
    }
    return "application/octet-stream";
}

} // namespace saklavar::config
