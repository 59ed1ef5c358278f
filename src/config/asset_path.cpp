#include "config/asset_path.h"

#include "config/utf8_repair.h"

namespace saklavar::config {
namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits is kept as it is.
std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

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
