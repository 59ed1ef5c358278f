/*
 * Maps a request path to a page-table key. normalize_request_path cleans the path, candidate_keys
 * lists the keys to try, and find_asset returns the first key the table holds.
 */
#include "config/asset_path.h"

#include "common/percent_decode.h"
#include "config/utf8_repair.h"

namespace saklavar::config {
namespace {

// Splits on '/', drops empty and "." parts and keeps every other part verbatim; "a//./b/" gives
// "/a/b", and a path made only of empty parts gives "/".
std::string rooted_key(std::string_view candidate)
{
    std::string key;
    std::size_t start = 0;
    while (start <= candidate.size()) {
        auto slash = candidate.find('/', start);
        auto end = slash == std::string_view::npos ? candidate.size() : slash;
        auto component = candidate.substr(start, end - start);
        if (!component.empty() && component != ".") {
            key += '/';
            key += component;
        }
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return key.empty() ? std::string("/") : key;
}

} // namespace

std::string normalize_request_path(std::string_view path)
{
    if (path.ends_with('/'))
        path.remove_suffix(1);
    std::string decoded = repair_utf8(percent_decode(path));
    if (decoded.empty())
        return "index.html";
    if (decoded.front() == '/')
        decoded.erase(0, 1);
    return decoded;
}

std::array<std::string, 4> candidate_keys(std::string_view normalized_path)
{
    std::string path(normalized_path);
    // Example: "docs" gives "/docs", "/docs.html", "/docs/index.html" and "/index.html", so an
    // unmatched path falls back to the index page when the table holds it.
    return { rooted_key(path), rooted_key(path + ".html"), rooted_key(path + "/index.html"),
        rooted_key("index.html") };
}

Result<FoundAsset> find_asset(const PageTable& table, std::string_view request_path)
{
    auto path = normalize_request_path(request_path);
    for (auto& key : candidate_keys(path)) {
        if (auto bytes = table.lookup(key))
            return FoundAsset { std::move(key), std::move(*bytes) };
    }
    return make_error("asset not found: " + path);
}

} // namespace saklavar::config
