/*
 * Launch interface for builds that cannot run the installer packages: each of the four functions
 * returns the same error, so callers stop before any update file is written.
 */
#include "update/installer_launch.h"

namespace saklavar::update {
namespace {

constexpr const char* kUnsupportedMessage =
    "Installing updates is not supported on this operating system: the update packages are Windows installers";

} // namespace

Result<void> installer_launch_supported() { return make_error(kUnsupportedMessage); }

Result<std::string> system_directory() { return make_error(kUnsupportedMessage); }

Result<void> start_installer(const InstallerCommand&) { return make_error(kUnsupportedMessage); }

Result<void> launch_installer_and_exit(const InstallerCommand&) { return make_error(kUnsupportedMessage); }

} // namespace saklavar::update
