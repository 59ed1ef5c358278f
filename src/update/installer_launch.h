#pragma once
// Handing the installer to the operating system. One implementation per
// platform, chosen by the build.
#include "common/result.h"
#include "update/installer_command.h"

namespace saklavar::update {

// Whether this platform can run the installer packages at all; checked before
// anything is written, so an unsupported platform leaves no files behind.
Result<void> installer_launch_supported();

// Starts the installer and ends the process at once with exit code 0; returns
// only when the platform cannot start installers.
Result<void> launch_installer_and_exit(const InstallerCommand& command);

} // namespace saklavar::update
