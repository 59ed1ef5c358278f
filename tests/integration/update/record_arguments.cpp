// Test helper started through the shell: writes the arguments it received (as the
// C runtime splits its command line), one per line in UTF-8, to the file named by
// SAKLAVAR_RECORD_ARGUMENTS_TO. Written aside and renamed, so a reader never sees half.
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
