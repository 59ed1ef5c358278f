#pragma once
// The command lines that hand a package to its installer: the NSIS installer
// itself, or msiexec for an MSI package.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_settings.h"

namespace saklavar::update {

struct InstallerCommand {
    std::string program;    // UTF-8 path of what the shell opens
    std::string parameters; // one text, parameters joined by single spaces
};

// Quotes an argument for an NSIS installer's command line.
std::string escape_nsis_argument(std::string_view argument);
// Quotes an argument for the LAUNCHAPPARGS property of an MSI package.
std::string escape_msi_argument(std::string_view argument);

// `forwarded` are the program's own arguments without the program path.
InstallerCommand nsis_command(const std::string& installer_path, InstallMode mode,
                              const std::vector<std::string>& forwarded,
                              const std::vector<std::string>& installer_args);

// `system_root` is the SYSTEMROOT value, when set.
InstallerCommand msi_command(const std::string& package_path, InstallMode mode,
                             const std::vector<std::string>& forwarded, const std::vector<std::string>& installer_args,
                             const std::optional<std::string>& system_root);

} // namespace saklavar::update
