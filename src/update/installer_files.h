#pragma once
// Putting a verified package on disk: a fresh folder in the temporary directory,
// the installer file in it, or a ZIP's contents extracted into it.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "common/result.h"
#include "update/package_format.h"
#include "update/private_files.h"
#include "update/zip_entry_rules.h"

namespace saklavar::update {

inline constexpr const char* kNoBinaryInArchiveMessage = "binary for the current target not found in the archive";

// "<product>-<version>-updater-<6 random letters or digits>" under `temp_root`,
// open to this user alone.
Result<std::filesystem::path> make_update_directory(const std::filesystem::path& temp_root,
                                                    std::string_view product_name, std::string_view version);

// Writes "<product>-<version>-installer.exe|.msi" into `directory` (which must be
// new) and holds it open until the result is destroyed.
Result<HeldFile> write_installer_file(const std::filesystem::path& directory,
                                                   std::string_view product_name, std::string_view version,
                                                   PackageFormat format, std::span<const std::uint8_t> bytes);

// Extracts every entry under `directory` (a new, empty folder). An archive with an
// absolute path, a ".." component, a link, a name Windows treats specially, too
// many entries or too large a total among its entries is refused before anything
// is written; a failure while writing removes what was written.
Result<void> extract_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& directory,
                         const ZipLimits& limits = {});

// The first regular file of the folder's listing whose extension is exactly "exe"
// or "msi", with the format it stands for.
Result<std::pair<std::filesystem::path, PackageFormat>> find_installer(const std::filesystem::path& directory);

} // namespace saklavar::update
