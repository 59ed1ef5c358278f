/*
 * Points this process's HKEY_CURRENT_USER at a volatile key named after the process id, so code
 * under test that writes through HKEY_CURRENT_USER lands in that key instead of the user's real
 * hive. The constructor creates the key and installs the override. The destructor removes the
 * override before deleting the key tree. The static helpers open paths through HKEY_CURRENT_USER,
 * so while an instance is alive they act inside the scratch key.
 */
#pragma once
// Redirects HKEY_CURRENT_USER of this process to a throw-away key, so tests run
// the real registry calls without touching the user's start-up entries.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

class ScratchRegistry {
public:
    static constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const wchar_t* kApprovalsKey =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

    ScratchRegistry()
        : path_(L"Software\\NirvelSaklavarTests\\" + std::to_wstring(GetCurrentProcessId()))
    {
        // REG_OPTION_VOLATILE keeps the key in memory only, so it is not kept past the hive's
        // unload even if the destructor never runs.
        RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &root_, nullptr);
        // Stays false if either the key or the override could not be made; check ok() before
        // trusting that writes stay out of the real hive.
        ok_ = root_ && RegOverridePredefKey(HKEY_CURRENT_USER, root_) == ERROR_SUCCESS;
    }
    ~ScratchRegistry()
    {
        // The override must go first: while it is in place, HKEY_CURRENT_USER below would resolve
        // to the scratch key itself rather than to the real hive holding path_.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (root_)
            RegCloseKey(root_);
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    bool ok() const { return ok_; }

    static bool create_key(const wchar_t* path)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    static bool key_exists(const wchar_t* path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

private:
    std::wstring path_;
    HKEY root_ = nullptr;
    bool ok_ = false;
};
#endif
