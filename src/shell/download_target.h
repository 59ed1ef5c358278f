#pragma once
// Where a file the page hands over (a masked or restored document) is saved: the
// user's downloads folder, under the page's name, never over an existing file —
// "dilekçe.maskeli.docx", then "dilekçe.maskeli (2).docx" and so on.
#include <filesystem>
#include <string_view>

namespace saklavar::shell {

// The downloads folder: XDG's on Linux, the Downloads known folder on Windows.
std::filesystem::path downloads_folder();

// A path in `folder` for `suggested` (a name, not a path: folders and characters no
// file system takes are dropped) that no file has yet.
std::filesystem::path unused_download_path(const std::filesystem::path& folder, std::string_view suggested);

} // namespace saklavar::shell
