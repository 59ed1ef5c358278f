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
#include "windows_test_support.h"

using namespace saklavar;
using namespace saklavar::shell;

namespace {

void write_file(const std::wstring& name, const std::string& text)
{
    test::write_file_atomically(test::environment_variable(L"PROBE_DIR"), name, text);
}

} // namespace

int main()
{
    const DWORD loop_thread = ::GetCurrentThreadId();
    int received = 0;
    detail::AppInner inner;
    inner.config.identifier = utf8_from_wide(test::environment_variable(L"PROBE_ID"));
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
    auto id = test::environment_variable(L"PROBE_ID");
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
