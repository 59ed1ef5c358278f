/*
 * Detects when the process should end and loosens or tightens process limits on POSIX. install
 * blocks SIGTERM and SIGINT in the calling thread, so threads started later inherit the mask. A
 * detached thread then sigwaits for them, and when stdin is a pipe or socket a second thread reads
 * until EOF. Either thread sets one shared flag under g_mutex and notifies, and wait() sleeps on
 * that flag. The flag is never cleared, so a request made before wait() still ends it at once.
 */
#include "core/lifetime.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace saklavar::core {
namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_requested = false;

void request_shutdown()
{
    {
        std::lock_guard guard(g_mutex);
        g_requested = true;
    }
    // The waiters are notified after the lock is released, so a woken waiter can take the mutex
    // without blocking.
    g_changed.notify_all();
}

sigset_t shutdown_signals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

bool stdin_is_pipe()
{
    struct stat info { };
    if (::fstat(STDIN_FILENO, &info) != 0)
        return false;
    // If fstat fails, stdin counts as no pipe, and no EOF watcher is started.
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

} // namespace

ShutdownRequest& ShutdownRequest::install()
{
    static ShutdownRequest instance;
    const sigset_t signals = shutdown_signals();
    // Blocked here, inherited by every later thread, taken only by sigwait below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a connection the peer closed must be an error, not the end.
    std::signal(SIGPIPE, SIG_IGN);

    std::thread([signals] {
        int received = 0;
        // A nonzero return is an error, not a signal, so the loop waits again; the first SIGTERM
        // or SIGINT taken ends the thread's watch.
        while (sigwait(&signals, &received) != 0) { }
        request_shutdown();
    }).detach();

    if (stdin_is_pipe()) {
        std::thread([] {
            char buffer[256];
            for (;;) {
                const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
                // What is read is thrown away; EINTR retries, while EOF or any other error counts
                // as the host being gone.
                if (got == 0 || (got < 0 && errno != EINTR))
                    break;
            }
            request_shutdown();
        }).detach();
    }
    return instance;
}

void ShutdownRequest::wait()
{
    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [] { return g_requested; });
}

void harden_process()
{
    const rlimit no_core { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void allow_many_connections()
{
    constexpr rlim_t kWanted = 8192;
    rlimit limit {};
    // The limit stays untouched when it cannot be read or is already 8192 or more.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kWanted)
        return;
    // A hard limit of 4096 gives a soft limit of 4096, and an unlimited or 65536 hard limit gives
    // 8192; a setrlimit failure is ignored.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kWanted : std::min(kWanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace saklavar::core
