#include "update/installer_launch.h"

#include <string>

#include <windows.h>
#include <shellapi.h>

#include "common/windows_text.h"

namespace saklavar::update {

Result<void> installer_launch_supported() { return {}; }

Result<std::string> system_directory()
{
    std::wstring folder(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (length == 0)
            break;
        if (length < folder.size()) {
            folder.resize(length);
            return utf8_from_wide(folder);
        }
        folder.assign(length, L'\0');
    }
    auto code = GetLastError();
    return make_error("could not find the Windows system folder: " + system_message(code));
}

Result<void> start_installer(const InstallerCommand& command)
{
    auto program = wide_from_utf8(command.program);
    auto parameters = wide_from_utf8(command.parameters);
    // The installer's own folder, so nothing is looked up in ours.
    auto directory = wide_from_utf8(command.working_directory);
    auto started = ShellExecuteW(nullptr, L"open", program.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                                 directory.empty() ? nullptr : directory.c_str(), SW_SHOW);
    // Values above 32 mean success; below, the thread's last error says why.
    if (reinterpret_cast<INT_PTR>(started) <= 32) {
        auto code = GetLastError();
        auto reason = system_message(code);
        return make_error("could not start the installer " + command.program + ": "
                          + (reason.empty() ? "error " + std::to_string(code) : reason));
    }
    return {};
}

Result<void> launch_installer_and_exit(const InstallerCommand& command)
{
    // A refused elevation prompt or a missing file leaves this program running
    // with the error, instead of ending it with no installer to replace it.
    TRY_VOID(start_installer(command));
    ExitProcess(0);
}

} // namespace saklavar::update
