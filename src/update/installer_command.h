#pragma once
// The command lines that hand a package to its installer: the NSIS installer
// itself, or msiexec for an MSI package.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "update/update_settings.h"

namespace saklavar::update {

struct InstallerCommand {
    std::string program;           // UTF-8 path of what the shell opens
    std::string parameters;        // one text, parameters joined by single spaces
    std::string working_directory; // the folder of the installer or package
};

// Quotes an argument for an NSIS installer's command line.
std::string escape_nsis_argument(std::string_view argument);
// Quotes an argument for the LAUNCHAPPARGS property of an MSI package.
std::string escape_msi_argument(std::string_view argument);

// `forwarded` are the program's own arguments without the program path. An NSIS
// installer reads its own switches (/S, /NCRC, /D=) before anything else and
// honours no escaped quote, so an argument with a double quote is refused (it
// could end the quoted part early and pass a switch of its own), and so is one
// that starts like such a switch ("/S y": NSIS reads a quoted token's start too).
Result<InstallerCommand> nsis_command(const std::string& installer_path, InstallMode mode,
                                      const std::vector<std::string>& forwarded,
                                      const std::vector<std::string>& installer_args);

// `system_directory` is the Windows system folder, where msiexec.exe is taken from.
InstallerCommand msi_command(const std::string& package_path, InstallMode mode,
                             const std::vector<std::string>& forwarded, const std::vector<std::string>& installer_args,
                             const std::string& system_directory);

} // namespace saklavar::update
