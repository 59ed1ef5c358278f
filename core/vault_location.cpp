/*
 * Finds and prepares the vault's folder on POSIX systems. vault_folder_from_environment picks the
 * folder from environment variables, falling back to the home folder. create_private_folder makes
 * the folder exist and narrows its mode to 0700 only when that call created it.
 */
#include "core/vault_location.h"

#include <saklavar/app_identity.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace saklavar::core {
namespace {

// An unset variable and one set to empty text both give an empty string, which both callers here
// treat as absent.
std::string non_empty_env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

Result<std::filesystem::path> home_folder()
{
    if (auto home = non_empty_env("HOME"); !home.empty())
        return std::filesystem::path(home);
    // Reached when HOME is unset or empty; the password database entry for the real user ID then
    // supplies the home folder.
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return std::filesystem::path(entry->pw_dir);
    return make_error("Kullanıcının ev klasörü bulunamadı.");
}

} // namespace

Result<std::filesystem::path> vault_folder_from_environment()
{
    if (auto explicit_folder = non_empty_env("NRV_KASA_DIR"); !explicit_folder.empty())
        return std::filesystem::path(explicit_folder);
    std::filesystem::path data_home;
    // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
    if (auto xdg = non_empty_env("XDG_DATA_HOME"); !xdg.empty() && std::filesystem::path(xdg).is_absolute())
        data_home = xdg;
    else
        data_home = TRY(home_folder()) / ".local" / "share";
    // Example: HOME=/home/a and no XDG_DATA_HOME gives /home/a/.local/share/<identifier>/kasa.
    return data_home / std::string(identity::kIdentifier) / "kasa";
}

Result<void> create_private_folder(const std::filesystem::path& folder)
{
    std::error_code error;
    // Returns true only when it made the last folder; a folder that already exists gives false
    // with no error.
    const bool created = std::filesystem::create_directories(folder, error);
    if (error)
        return make_error("Kasa klasörü oluşturulamadı (" + folder.string() + "): " + error.message());
    // stat follows symlinks, so a link to a directory passes, while a plain file at the path is
    // refused.
    struct stat info { };
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return make_error("Kasa klasörü kullanılamıyor: " + folder.string());
    // Only a folder we made ourselves is narrowed; an existing one is the user's choice.
    if (created && ::chmod(folder.c_str(), S_IRWXU) != 0)
        return make_error("Kasa klasörünün izinleri ayarlanamadı: " + folder.string());
    return {};
}

} // namespace saklavar::core
