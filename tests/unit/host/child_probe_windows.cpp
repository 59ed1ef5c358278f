// The child for the Windows child-process tests. What it does comes from its
// environment (it is started without arguments): PROBE_DIR is where it leaves
// its files, PROBE_MODE one of
//   record  - write record.txt (how it was started), set the event named by
//             PROBE_LEAK_HANDLE if it exists here, read stdin to its end and
//             write eof.txt
//   loud    - write 8 MB to stdout and 8 MB to stderr, then write done.txt
//   endless - write to stdout until a write fails, then write write-failed.txt
//   exit3   - end at once with exit code 3
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/windows_text.h"
#include "windows_test_support.h"

using namespace saklavar;

namespace {

void write_file(const std::wstring& name, const std::string& text)
{
    test::write_file_atomically(test::environment_variable(L"PROBE_DIR"), name, text);
}

bool write_all(HANDLE stream, const char* data, std::size_t size)
{
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(stream, data, static_cast<DWORD>(size), &written, nullptr))
            return false;
        data += written;
        size -= written;
    }
    return true;
}

std::string record()
{
    std::string out;
    int argc = 0;
    if (wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc))
        ::LocalFree(argv);
    out += "args=" + std::to_string(argc) + "\n";
    wchar_t self[32768];
    DWORD length = ::GetModuleFileNameW(nullptr, self, 32768);
    out += "self=" + utf8_from_wide(std::wstring_view(self, length)) + "\n";
    out += "inherited=" + utf8_from_wide(test::environment_variable(L"SAKLAVAR_TEST_INHERITED")) + "\n";

    // Every entry named NRV_AGENT_PORT in any case, and whether the block is
    // sorted by name without case, as the system expects it.
    std::string ports;
    bool sorted = true;
    std::wstring previous;
    const bool under_wine = test::running_under_wine();
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
        std::wstring_view text(entry);
        auto equals = text.find(L'=', 1);
        std::wstring name(text.substr(0, equals));
        // Wine's loader sets these in every process, after the block it was given.
        if (under_wine && (name.starts_with(L"WINE") || name == L"SystemDrive" || name == L"SystemRoot"))
            continue;
        if (!previous.empty() && ::CompareStringOrdinal(previous.c_str(), -1, name.c_str(), -1, TRUE) == CSTR_GREATER_THAN)
            sorted = false;
        previous = name;
        if (::CompareStringOrdinal(name.c_str(), -1, L"NRV_AGENT_PORT", -1, TRUE) == CSTR_EQUAL)
            ports += (ports.empty() ? "" : ",") + utf8_from_wide(text.substr(equals + 1));
    }
    ::FreeEnvironmentStringsW(block);
    out += "port=" + ports + "\n";
    out += std::string("sorted=") + (sorted ? "1" : "0") + "\n";

    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    out += std::string("stdin_pipe=") + (::GetFileType(input) == FILE_TYPE_PIPE ? "1" : "0") + "\n";
    out += std::string("console_window=") + (::GetConsoleWindow() != nullptr ? "1" : "0") + "\n";

    // An event the test made inheritable in its own process: with the handle
    // list in place it does not exist here, so setting it reaches nothing the
    // test can see.
    auto leak = test::environment_variable(L"PROBE_LEAK_HANDLE");
    if (!leak.empty())
        ::SetEvent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(leak))));
    return out;
}

} // namespace

int main()
{
    auto mode = test::environment_variable(L"PROBE_MODE");
    if (mode == L"exit3")
        return 3;
    if (mode == L"record") {
        write_file(L"record.txt", record());
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        }
        write_file(L"eof.txt", "eof\n");
        ::Sleep(60000);
        return 0;
    }
    if (mode == L"loud") {
        std::vector<char> chunk(1 << 20, 'x');
        for (HANDLE stream : {::GetStdHandle(STD_OUTPUT_HANDLE), ::GetStdHandle(STD_ERROR_HANDLE)})
            for (int i = 0; i < 8; ++i)
                if (!write_all(stream, chunk.data(), chunk.size()))
                    return 91;
        write_file(L"done.txt", "done\n");
        ::Sleep(60000);
        return 0;
    }
    if (mode == L"endless") {
        std::vector<char> chunk(65536, 'y');
        write_file(L"writing.txt", "writing\n");
        while (write_all(::GetStdHandle(STD_OUTPUT_HANDLE), chunk.data(), chunk.size())) {
        }
        write_file(L"write-failed.txt", "failed\n");
        return 0;
    }
    return 92;
}
