#pragma once
// File names in UTF-8. On Windows a std::string given to std::filesystem::path is
// read in the ANSI code page, so every name made or shown here goes through these.
#include <filesystem>
#include <string>
#include <string_view>

namespace saklavar::update {

inline std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_from_path(const std::filesystem::path& path)
{
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace saklavar::update
