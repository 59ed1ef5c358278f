#include "update/installer_launch.h"

#include <string>

#include <windows.h>
#include <shellapi.h>

#include "common/windows_text.h"

namespace saklavar::update {

Result<void> installer_launch_supported() { return {}; }

Result<void> launch_installer_and_exit(const InstallerCommand& command)
{
    auto program = wide_from_utf8(command.program);
    auto parameters = wide_from_utf8(command.parameters);
    // The result is not examined: the installer replaces this program either way.
    ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOW);
    ExitProcess(0);
}

} // namespace saklavar::update
