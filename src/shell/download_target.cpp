#include "shell/download_target.h"

#include <string>
#include <system_error>

namespace saklavar::shell {
namespace fs = std::filesystem;
namespace {

// Only the last path component, without characters Windows or Linux refuse in a name.
std::string safe_name(std::string_view suggested)
{
    const auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string name;
    for (const char c : suggested) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
            continue;
        name += c;
    }
    // No hidden files, and Windows drops trailing dots and spaces itself.
    while (!name.empty() && (name.front() == '.' || name.front() == ' '))
        name.erase(0, 1);
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    return name.empty() ? "belge" : name;
}

fs::path from_utf8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

} // namespace

fs::path unused_download_path(const fs::path& folder, std::string_view suggested)
{
    const std::string name = safe_name(suggested);
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    std::error_code error;
    fs::path candidate = folder / from_utf8(name);
    // A folder we cannot look into ends the search; saving there then fails with its own reason.
    for (int n = 2; n < 100000 && fs::exists(candidate, error); ++n)
        candidate = folder / from_utf8(stem + " (" + std::to_string(n) + ")" + extension);
    return candidate;
}

} // namespace saklavar::shell
