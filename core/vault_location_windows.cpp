/*
 * Windows counterpart of the vault folder lookup and creation. The folder comes from NRV_KASA_DIR
 * or from the user's local application data folder. A folder that create_private_folder itself
 * creates gets a protected access list, built by restrict_to_current_user from the SID that
 * current_user_sid reads.
 */
#include "core/vault_location.h"

#include "core/windows_text.h"

#include <saklavar/app_identity.h>

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace saklavar::core {
namespace {

// Unset and empty variables both come back empty, which the caller treats as absent.
std::wstring non_empty_env(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value != nullptr ? std::wstring(value) : std::wstring();
}

Result<std::filesystem::path> local_app_data() {
    PWSTR raw = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
    // Taking ownership before the failure check frees the buffer on every path; unique_ptr skips
    // the deleter while raw is null.
    std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> owned(raw, &::CoTaskMemFree);
    if (FAILED(result) || raw == nullptr)
        return make_error(system_error_text("Kullanıcının yerel uygulama verisi klasörü bulunamadı",
                                            static_cast<std::uint32_t>(result)));
    return std::filesystem::path(raw);
}

// The string form of the current user's SID, for an access list naming only them.
Result<std::wstring> current_user_sid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return make_error(system_error_text("Kullanıcı kimliği okunamadı", ::GetLastError()));
    std::unique_ptr<void, decltype(&::CloseHandle)> owned_token(token, &::CloseHandle);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // At least one byte, so a zero size from a failed sizing call still gives a valid buffer; the
    // second call then reports the real error.
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size > 0 ? size : 1]);
    if (!::GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
        return make_error(system_error_text("Kullanıcı kimliği okunamadı", ::GetLastError()));
    PWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text))
        return make_error(system_error_text("Kullanıcı kimliği okunamadı", ::GetLastError()));
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

// Only the user (and what inherits into the folder) gets access; inherited
// entries from above are cut off, like a 0700 folder.
Result<void> restrict_to_current_user(const std::filesystem::path& folder) {
    const std::wstring sid = TRY(current_user_sid());
    // SDDL form: D:P is a protected DACL that inherits nothing from the parent, and its single
    // entry allows (A) full file access (FA) to the SID, passed on to files (OI) and subfolders
    // (CI).
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return make_error(system_error_text("Kasa klasörünün izinleri ayarlanamadı", ::GetLastError()));
    const BOOL applied = ::SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    // Read before LocalFree, which may overwrite the thread's last error.
    const DWORD code = ::GetLastError();
    ::LocalFree(descriptor);
    if (!applied)
        return make_error(system_error_text("Kasa klasörünün izinleri ayarlanamadı", code));
    return {};
}

} // namespace

Result<std::filesystem::path> vault_folder_from_environment() {
    if (auto explicit_folder = non_empty_env(L"NRV_KASA_DIR"); !explicit_folder.empty())
        return std::filesystem::path(explicit_folder);
    return TRY(local_app_data()) / std::string(identity::kIdentifier) / "kasa";
}

Result<void> create_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    const bool created = std::filesystem::create_directories(folder, error);
    // The native path is UTF-16, while error messages are built in UTF-8.
    const std::string shown = utf8_from_wide(folder.native());
    if (error)
        return make_error("Kasa klasörü oluşturulamadı (" + shown + "): " + error.message());
    // With an error, is_directory returns false, so an unreadable path is refused the same way as
    // a path that is not a folder.
    if (!std::filesystem::is_directory(folder, error))
        return make_error("Kasa klasörü kullanılamıyor: " + shown);
    // Only a folder we made ourselves is narrowed; an existing one is the user's choice.
    if (created)
        TRY_VOID(restrict_to_current_user(folder));
    return {};
}

} // namespace saklavar::core
