/*
 * Pure string rules for the WebView2 page: an origin test for navigation, the HTTP header block of
 * a local response, and a top-frame guard around injected script.
 */
#include "shell/win32/webview2_page_rules.h"

#include <algorithm>
#include <cctype>

#include "common/constants.h"
#include "shell/command_bridge.h"

namespace saklavar::shell::win32 {
namespace {

bool same_name(std::string_view a, std::string_view b)
{
    // Case-insensitive per byte and length-sensitive: "content-type" matches, "Content-Type2" does
    // not.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

bool is_local_page_address(std::string_view uri)
{
    // The whole origin must match: "http://nirvel.localhost.example/" or
    // "http://nirvel.localhost@example/" share the prefix but not the origin.
    return origin_of(uri) == LOCAL_ORIGIN_WINDOWS;
}

std::string response_header_block(const config::AssetResponse& asset)
{
    std::string block;
    bool has_type = false;
    for (const auto& [name, value] : asset.headers) {
        has_type = has_type || same_name(name, "Content-Type");
        block += name + ": " + value + "\r\n";
    }
    // The MIME type goes first only when no header set one, so the type is never doubled: mime
    // "text/html" with no headers gives "Content-Type: text/html\r\n".
    if (!has_type && !asset.mime_type.empty())
        block = "Content-Type: " + asset.mime_type + "\r\n" + block;
    return block;
}

std::string top_frame_only(std::string_view script)
{
    // The newline before the closing brace keeps a trailing line comment in the script from
    // swallowing it.
    return "if (window === window.top) {\n" + std::string(script) + "\n}\n";
}

} // namespace saklavar::shell::win32
