// Stands in for the host inside a test installer: records the arguments it was
// started with (as Windows splits its command line) as a JSON array of UTF-8
// strings into the file named by SAKLAVAR_PROBE_RECORD, one array per start.
// Started with the single argument "--stay" it then keeps running (up to two
// minutes), like a host the installer has to close.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

#include "common/windows_text.h"

namespace {

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

int main()
{
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr)
        return 2;
    std::string record = "[";
    for (int i = 1; i < count; ++i) {
        if (i > 1)
            record += ",";
        record += json_string(saklavar::utf8_from_wide(argv[i]));
    }
    record += "]\n";
    bool stay = count == 2 && std::wstring(argv[1]) == L"--stay";
    LocalFree(argv);

    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"SAKLAVAR_PROBE_RECORD", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 3;
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 4;
    DWORD written = 0;
    BOOL ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != record.size())
        return 5;
    if (stay)
        Sleep(120000);
    return 0;
}
