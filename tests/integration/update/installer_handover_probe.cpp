// Test helper: hands the installer named by its first argument over the way the
// updater does, forwarding the remaining arguments. The hand-over ends this
// process with exit code 0; returning here means it failed (exit code 3).
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "common/windows_text.h"
#include "update/installer_command.h"
#include "update/installer_launch.h"

int main()
{
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv || count < 2)
        return 2;
    std::vector<std::string> forwarded;
    for (int i = 2; i < count; ++i)
        forwarded.push_back(saklavar::utf8_from_wide(argv[i]));
    auto installer = saklavar::utf8_from_wide(argv[1]);
    LocalFree(argv);
    auto command = saklavar::update::nsis_command(installer, saklavar::update::InstallMode::Passive, forwarded, {});
    if (!command.ok()) {
        std::fprintf(stderr, "%s\n", command.error().c_str());
        return 4;
    }
    auto result = saklavar::update::launch_installer_and_exit(*command);
    std::fprintf(stderr, "%s\n", result.ok() ? "returned without an error" : result.error().c_str());
    return 3;
}
