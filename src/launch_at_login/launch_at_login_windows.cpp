// Launch at login on Windows: the per-user start-up command under
// HKCU\...\CurrentVersion\Run and Explorer's approval value beside it, under the
// entry name. Every key opened here is closed before the operation returns.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "common/windows_text.h"
#include "launch_at_login/launch_at_login.h"

namespace saklavar::launch_at_login {
namespace {

constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApprovalsKey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// "Enabled" as Explorer writes it: 2, then eleven zero bytes (the tail is a disable time).
constexpr std::array<BYTE, 12> kApprovedValue = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The system's own message for an error code.
std::string error_text(LSTATUS code)
{
    std::string message = system_message(static_cast<std::uint32_t>(code));
    return message.empty() ? "error " + std::to_string(static_cast<unsigned long>(code)) : message;
}

class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey()
    {
        if (key_)
            RegCloseKey(key_);
    }

    LSTATUS open(const wchar_t* path, REGSAM access)
    {
        return RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &key_);
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

class RegistryLaunchAtLogin final : public LaunchAtLogin {
public:
    explicit RegistryLaunchAtLogin(const Registration& registration)
        : entry_name_(wide_from_utf8(registration.entry_name)), command_line_(command_line(registration))
    {
    }

    Result<void> enable() override
    {
        RegistryKey run;
        if (LSTATUS status = run.open(kRunKey, KEY_SET_VALUE); status != ERROR_SUCCESS)
            return make_error(error_text(status));
        // Stored with its terminating zero, as REG_SZ readers expect.
        auto bytes = static_cast<DWORD>((command_line_.size() + 1) * sizeof(wchar_t));
        if (LSTATUS status = RegSetValueExW(run.get(), entry_name_.c_str(), 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(command_line_.c_str()), bytes);
            status != ERROR_SUCCESS)
            return make_error(error_text(status));

        RegistryKey approvals;
        if (approvals.open(kApprovalsKey, KEY_SET_VALUE) != ERROR_SUCCESS)
            return {}; // Explorer has never switched anything off; the command alone is enough.
        if (LSTATUS status = RegSetValueExW(approvals.get(), entry_name_.c_str(), 0, REG_BINARY,
                                            kApprovedValue.data(), static_cast<DWORD>(kApprovedValue.size()));
            status != ERROR_SUCCESS)
            return make_error(error_text(status));
        return {};
    }

    Result<void> disable() override
    {
        RegistryKey run;
        if (LSTATUS status = run.open(kRunKey, KEY_SET_VALUE); status != ERROR_SUCCESS)
            return make_error(error_text(status));
        // A missing value fails here too; the approval value is deliberately left alone.
        if (LSTATUS status = RegDeleteValueW(run.get(), entry_name_.c_str()); status != ERROR_SUCCESS)
            return make_error(error_text(status));
        return {};
    }

    Result<bool> is_enabled() override
    {
        bool command_present = false;
        {
            RegistryKey run;
            if (LSTATUS status = run.open(kRunKey, KEY_READ); status != ERROR_SUCCESS)
                return make_error(error_text(status));
            DWORD type = 0;
            DWORD size = 0;
            LSTATUS status = RegQueryValueExW(run.get(), entry_name_.c_str(), nullptr, &type, nullptr, &size);
            // Only the type matters; what the command says is not compared.
            command_present = (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) &&
                              (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ);
        }
        return command_present && !approvals_switch_off();
    }

private:
    static std::wstring command_line(const Registration& registration)
    {
        std::string line = "\"" + registration.executable_path + "\" ";
        for (std::size_t i = 0; i < registration.arguments.size(); ++i) {
            if (i > 0)
                line += ' ';
            line += registration.arguments[i];
        }
        return wide_from_utf8(line);
    }

    // Explorer's override: any non-zero byte among the last eight (a timestamp)
    // means the user switched the entry off. Missing, unreadable or shorter than
    // eight bytes is no override.
    bool approvals_switch_off() const
    {
        RegistryKey approvals;
        if (approvals.open(kApprovalsKey, KEY_READ) != ERROR_SUCCESS)
            return false;
        std::vector<BYTE> data;
        DWORD size = 0;
        LSTATUS status = RegQueryValueExW(approvals.get(), entry_name_.c_str(), nullptr, nullptr, nullptr, &size);
        // The value may grow between the two calls; ask again with the new size.
        for (int attempt = 0; attempt < 4 && status == ERROR_SUCCESS; ++attempt) {
            data.resize(size);
            DWORD read = size;
            status = RegQueryValueExW(approvals.get(), entry_name_.c_str(), nullptr, nullptr,
                                      data.empty() ? nullptr : data.data(), &read);
            if (status == ERROR_MORE_DATA) {
                size = read;
                status = ERROR_SUCCESS;
                continue;
            }
            data.resize(read);
            break;
        }
        if (status != ERROR_SUCCESS || data.size() < 8)
            return false;
        for (std::size_t i = data.size() - 8; i < data.size(); ++i)
            if (data[i] != 0)
                return true;
        return false;
    }

    std::wstring entry_name_;
    std::wstring command_line_;
};

} // namespace

Result<std::unique_ptr<LaunchAtLogin>> make_launch_at_login(Registration registration, std::string_view)
{
    return std::unique_ptr<LaunchAtLogin>(std::make_unique<RegistryLaunchAtLogin>(registration));
}

Result<std::string> current_executable_path()
{
    // GetModuleFileNameW truncates silently; grow until the whole path fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return make_error("cannot determine the program's executable path: " +
                              error_text(static_cast<LSTATUS>(GetLastError())));
        if (length < buffer.size() || buffer.size() >= 32768) {
            if (length >= buffer.size())
                return make_error("cannot determine the program's executable path: it is too long");
            return utf8_from_wide(std::wstring_view(buffer.data(), length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace saklavar::launch_at_login
