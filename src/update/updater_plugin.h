#pragma once
// The self-update facility: "check", "download", "install" and
// "download_and_install", configured by the "updater" section.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/plugin.h"
#include "update/http_client.h"
#include "update/installer_command.h"
#include "update/platform_words.h"
#include "update/transfer_limits.h"
#include "update/zip_entry_rules.h"

namespace saklavar::update {

// What the facility reaches outside itself; tests replace parts of it.
struct UpdaterEnvironment {
    std::shared_ptr<HttpClient> http;
    std::function<std::filesystem::path()> temp_directory;
    std::function<Result<std::string>()> system_directory; // where msiexec.exe is
    std::function<Result<void>()> installer_launch_supported;
    std::function<Result<void>(const InstallerCommand&)> launch_installer_and_exit;
    PlatformWords platform;
    TransferLimits limits;
    ZipLimits zip_limits;

    // libcurl with the system certificate store, the system temporary
    // directory, and this platform's installer hand-over.
    static UpdaterEnvironment system();
};

std::unique_ptr<shell::Plugin> make_updater_plugin(UpdaterEnvironment environment);

} // namespace saklavar::update

namespace saklavar {

std::unique_ptr<shell::Plugin> make_updater_plugin();

} // namespace saklavar
