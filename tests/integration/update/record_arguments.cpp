// Test helper started through the shell: writes the arguments it received (as the
// C runtime splits its command line), one per line in UTF-8, to the file named by
// SAKLAVAR_RECORD_ARGUMENTS_TO, and its working directory to that name + ".cwd".
// Written aside and renamed, so a reader never sees half.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "common/windows_text.h"

int main()
{
    wchar_t target[MAX_PATH * 2];
    DWORD length = GetEnvironmentVariableW(L"SAKLAVAR_RECORD_ARGUMENTS_TO", target, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2)
        return 2;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return 3;
    std::string text;
    for (int i = 1; i < count; ++i)
        text += saklavar::utf8_from_wide(argv[i]) + "\n";
    LocalFree(argv);

    // The working directory beside it, written first, so it is there once the arguments are.
    wchar_t directory[MAX_PATH * 2];
    DWORD directory_length = GetCurrentDirectoryW(MAX_PATH * 2, directory);
    if (directory_length == 0 || directory_length >= MAX_PATH * 2)
        return 6;
    auto directory_text = saklavar::utf8_from_wide(std::wstring(directory, directory_length));
    HANDLE cwd = CreateFileW((std::wstring(target) + L".cwd").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (cwd == INVALID_HANDLE_VALUE)
        return 7;
    DWORD cwd_written = 0;
    BOOL cwd_ok = WriteFile(cwd, directory_text.data(), static_cast<DWORD>(directory_text.size()), &cwd_written, nullptr);
    CloseHandle(cwd);
    if (!cwd_ok)
        return 8;

    std::wstring aside = std::wstring(target) + L".part";
    HANDLE file = CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 4;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || !MoveFileExW(aside.c_str(), target, MOVEFILE_REPLACE_EXISTING))
        return 5;
    return 0;
}
