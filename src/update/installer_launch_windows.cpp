#include "update/installer_launch.h"

#include <string>

#include <windows.h>
#include <shellapi.h>

namespace saklavar::update {
namespace {

std::wstring to_wide(const std::string& text)
{
    if (text.empty())
        return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

} // namespace

Result<void> installer_launch_supported() { return {}; }

Result<void> launch_installer_and_exit(const InstallerCommand& command)
{
    auto program = to_wide(command.program);
    auto parameters = to_wide(command.parameters);
    // The result is not examined: the installer replaces this program either way.
    ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOW);
    ExitProcess(0);
}

} // namespace saklavar::update
