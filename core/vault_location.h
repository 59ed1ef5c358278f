#pragma once
// Where the vault lives: $NRV_KASA_DIR if set, else $XDG_DATA_HOME/<identifier>/kasa
// (XDG_DATA_HOME defaulting to ~/.local/share). The folder is created 0700.
#include "common/result.h"

#include <filesystem>

namespace saklavar::core {

inline constexpr const char* VAULT_FILE_NAME = "kasa.nrv";

Result<std::filesystem::path> vault_folder_from_environment();
Result<void> create_private_folder(const std::filesystem::path& folder);

} // namespace saklavar::core
