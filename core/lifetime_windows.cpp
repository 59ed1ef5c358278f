#include "core/lifetime.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace saklavar::core {
namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_requested = false;

void request_shutdown() {
    {
        std::lock_guard guard(g_mutex);
        g_requested = true;
    }
    g_changed.notify_all();
}

// Ctrl+C, Ctrl+Break, console closed, logoff, shutdown: end cleanly (the vault
// is locked on the way out). Returning TRUE keeps the default handler from
// ending the process before main() has done so.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        request_shutdown();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

ShutdownRequest& ShutdownRequest::install() {
    static ShutdownRequest instance;
    ::SetConsoleCtrlHandler(on_console_event, TRUE);

    // The host holds the write end of our stdin pipe: its end, however the host
    // ended, breaks the pipe. Standard input from a console or a file keeps us running.
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input != nullptr && input != INVALID_HANDLE_VALUE && ::GetFileType(input) == FILE_TYPE_PIPE) {
        std::thread([input] {
            char buffer[256];
            DWORD got = 0;
            while (::ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            }
            request_shutdown();
        }).detach();
    }
    return instance;
}

void ShutdownRequest::wait() {
    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [] { return g_requested; });
}

void harden_process() {
    // No crash dialog and no error-reporting dump of a process that holds key material.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // Guarded blocks (keys, the vault's sections, the placeholder table) are locked
    // with VirtualLock, which locks no more than the minimum working set (a few
    // hundred KB by default): give it room comparable to Linux's memlock limit.
    // Both bounds stay soft, so nothing is forced to stay resident beyond the locks.
    constexpr SIZE_T kLockable = 64u * 1024 * 1024;
    SIZE_T minimum = 0;
    SIZE_T maximum = 0;
    if (::GetProcessWorkingSetSize(::GetCurrentProcess(), &minimum, &maximum) && minimum < kLockable)
        ::SetProcessWorkingSetSizeEx(::GetCurrentProcess(), kLockable, std::max(maximum, 2 * kLockable),
            QUOTA_LIMITS_HARDWS_MIN_DISABLE | QUOTA_LIMITS_HARDWS_MAX_DISABLE);
}

// Windows sockets are not bounded by a per-process descriptor limit.
void allow_many_connections() { }

} // namespace saklavar::core
