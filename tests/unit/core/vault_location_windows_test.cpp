/*
 * Windows versions of the vault-location tests. The folder must be NRV_KASA_DIR as given, or else
 * LocalAppData with the identifier and "kasa" appended; the expected LocalAppData path comes from
 * the shell, not a hard-coded profile path. A folder made by create_private_folder must carry a
 * protected access list with a single inheritable allow entry for the current user. That check is
 * skipped under Wine.
 */
#include "core/vault_location.h"

#include "vault_test_support.h"

#include <saklavar/app_identity.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>
#include <optional>

namespace saklavar::core {
namespace {

// Sets one variable for a scope. An empty value passed to _wputenv_s removes the variable, so a
// null value and an empty value both leave it unset.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t buffer[32768];
        // 32768 wide characters is enough for the longest value Windows allows, terminator
        // included. A length of 0, meaning unset or empty, is saved as no value and is removed
        // again on restore.
        const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
        if (length > 0)
            saved_ = std::wstring(buffer, length);
        ::_wputenv_s(name, value != nullptr ? value : L"");
    }
    ~ScopedVariable() { ::_wputenv_s(name_, saved_ ? saved_->c_str() : L""); }

private:
    // Holds the caller's pointer, so the name must outlive the object; every caller here passes a
    // string literal.
    const wchar_t* name_;
    std::optional<std::wstring> saved_;
};

std::filesystem::path known_local_app_data() {
    PWSTR raw = nullptr;
    // On failure this records a test failure and returns an empty path; CoTaskMemFree accepts the
    // null pointer left behind.
    EXPECT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw)));
    std::filesystem::path path(raw != nullptr ? raw : L"");
    ::CoTaskMemFree(raw);
    return path;
}

TEST(VaultLocationOnWindows, is_the_override_or_the_local_app_data_folder) {
    const auto standard = known_local_app_data() / std::string(identity::kIdentifier) / "kasa";
    const struct {
        const wchar_t* override_dir;
        // The second row checks that non-ASCII wide characters in the override pass through
        // unchanged.
        std::filesystem::path expected;
    } cases[] = {
        {L"C:\\kasalar\\bir", L"C:\\kasalar\\bir"},
        {L"C:\\Kullanıcılar\\Ayşe\\kasa", L"C:\\Kullanıcılar\\Ayşe\\kasa"},
        {nullptr, standard},
        {L"", standard},
    };
    for (const auto& c : cases) {
        ScopedVariable variable(L"NRV_KASA_DIR", c.override_dir);
        auto folder = vault_folder_from_environment();
        ASSERT_TRUE(folder.ok()) << folder.error();
        // Compares the native wide strings, so the two paths must match character for character.
        EXPECT_EQ(folder->native(), c.expected.native());
    }
}

// Wine keeps no access lists of its own on files: it answers from Unix modes.
bool running_under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Only Wine's ntdll exports wine_get_version. GetModuleHandleW adds no reference, so nothing
    // needs to be released.
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The access list of a folder the core creates names the user alone, inherits
// nothing from above, and passes on to the vault file inside.
TEST(VaultLocationOnWindows, a_folder_it_creates_admits_only_the_user) {
    if (running_under_wine())
        GTEST_SKIP() << "Wine does not store file access lists; check this on Windows";
    testing::ScratchFolder scratch;
    const auto folder = scratch.path() / "a" / "kasa";
    ASSERT_TRUE(create_private_folder(folder).ok());

    // dacl points inside descriptor, so it is freed together with the descriptor and never on its
    // own.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    // Frees the descriptor on every way out, including a failed ASSERT that returns early.
    std::unique_ptr<void, decltype(&::LocalFree)> owned(descriptor, &::LocalFree);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "entries of the parent folder must not flow in";
    ASSERT_NE(dacl, nullptr);
    // Exactly one entry: no group, administrator or inherited entries.
    ASSERT_EQ(dacl->AceCount, 1);

    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    // Both bits must be set, so files and subfolders created inside get the entry.
    EXPECT_EQ(allowed->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
              OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);

    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> user(size);
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), size, &size));
    ::CloseHandle(token);
    // SidStart is where the SID inside the entry begins, so its address can be compared as a SID.
    EXPECT_TRUE(::EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));

    EXPECT_TRUE(create_private_folder(folder).ok()) << "an existing folder is fine";
}

} // namespace
} // namespace saklavar::core
