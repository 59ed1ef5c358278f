// A program that uses the single-instance guard the way the host does, with a
// plain GetMessageW loop of its own. PROBE_ID is the identifier the guard's
// names come from, PROBE_DIR where it leaves its files:
//   role-<pid>.txt   "first" or "ordinary", once the guard let it go on (a
//                    second start that handed over never writes one)
//   handover-<n>.txt each hand-over received: the handler's thread, the
//                    working directory and the arguments, one per line
#include <windows.h>

#include <string>

#include "common/windows_text.h"
#include "shell/backend.h"
#include "shell/single_instance.h"

using namespace saklavar;
using namespace saklavar::shell;

namespace {

std::wstring variable(const wchar_t* name)
{
    wchar_t buffer[32768];
    DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
    return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

// Written under a temporary name and renamed, so the test never reads half a file.
void write_file(const std::wstring& name, const std::string& text)
{
    auto final_path = variable(L"PROBE_DIR") + L"\\" + name;
    auto temporary = final_path + L".tmp";
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        ::ExitProcess(90);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::FlushFileBuffers(file);
    ::CloseHandle(file);
    ::MoveFileExW(temporary.c_str(), final_path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

} // namespace

int main()
{
    const DWORD loop_thread = ::GetCurrentThreadId();
    int received = 0;
    detail::AppInner inner;
    inner.config.identifier = utf8_from_wide(variable(L"PROBE_ID"));
    AppHandle handle(inner);
    auto guard = make_single_instance_plugin([&](AppHandle&, std::vector<std::string> args, std::string cwd) {
        std::string text = std::string("thread=") + (::GetCurrentThreadId() == loop_thread ? "loop" : "other") + "\n";
        text += "cwd=" + cwd + "\n";
        for (const auto& arg : args)
            text += "arg=" + arg + "\n";
        write_file(L"handover-" + std::to_wstring(++received) + L".txt", text);
    });
    if (auto started = guard->initialise(handle); !started) {
        write_file(L"error-" + std::to_wstring(::GetCurrentProcessId()) + L".txt", started.error());
        return 3;
    }

    // Whether this process owns the receiving window tells a first instance
    // from one that could not hand over.
    auto id = variable(L"PROBE_ID");
    HWND endpoint = ::FindWindowW((id + L"-sic").c_str(), (id + L"-siw").c_str());
    DWORD owner = 0;
    if (endpoint)
        ::GetWindowThreadProcessId(endpoint, &owner);
    write_file(L"role-" + std::to_wstring(::GetCurrentProcessId()) + L".txt",
               owner == ::GetCurrentProcessId() ? "first" : "ordinary");

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
