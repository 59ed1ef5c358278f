#pragma once
// Handing the installer to the operating system. One implementation per
// platform, chosen by the build.
#include "common/result.h"
#include "update/installer_command.h"

namespace saklavar::update {

// Whether this platform can run the installer packages at all; checked before
// anything is written, so an unsupported platform leaves no files behind.
Result<void> installer_launch_supported();

// The Windows system folder (GetSystemDirectoryW), where msiexec.exe is taken
// from: not an environment variable or a search, which others could redirect.
Result<std::string> system_directory();

// Asks the shell to open the installer with its parameters (Windows: "open",
// shown normally, so the installer can raise its elevation prompt, in the
// command's working directory, not ours); does not end this process.
Result<void> start_installer(const InstallerCommand& command);

// start_installer, then ends the process at once with exit code 0, skipping the
// normal exit sequence. Returns only when the installer could not be started.
Result<void> launch_installer_and_exit(const InstallerCommand& command);

} // namespace saklavar::update
