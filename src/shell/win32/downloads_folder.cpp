#include "shell/download_target.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace saklavar::shell {

// The Downloads known folder (the user may have moved it); the profile's
// "Downloads" when the shell cannot say.
std::filesystem::path downloads_folder()
{
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &folder)))
        path = folder;
    CoTaskMemFree(folder);
    if (!path.empty())
        return path;
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE"))
        return std::filesystem::path(profile) / L"Downloads";
    return std::filesystem::temp_directory_path();
}

} // namespace saklavar::shell
