/*
 * Starts a helper program through posix_spawn with its three standard streams on pipes, and keeps
 * it in a Child whose State owns the parent's pipe ends, a process file descriptor, a stop eventfd
 * and a drain thread. spawn() builds the environment, wires the pipes, starts the program, then
 * moves the parent ends into State and runs drain() on the two output ends, the eventfd and the
 * pidfd. Destroying State closes standard input, signals the eventfd and joins the thread. kill()
 * signals through the pidfd when there is one, otherwise through the PID, and then waits for the
 * exit.
 */
#include "shell/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace saklavar::shell {
namespace {

// waitid() on a process file descriptor; older C headers lack the name.
constexpr int P_PIDFD_ID = 3;

// Formats an errno value as its message followed by the number, so ENOENT becomes its message then
// " (os error 2)".
std::string os_error(int code)
{
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// Owns one file descriptor, with -1 meaning none. Moving leaves the source at -1, so only one
// owner ever closes a descriptor, and reset() can run any number of times.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

Result<std::pair<Fd, Fd>> make_pipe()
{
    int fds[2];
    // O_CLOEXEC keeps these ends out of any program the host starts; the dup2 actions in spawn()
    // give the child copies without the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return make_error(os_error(errno));
    return std::pair{Fd(fds[0]), Fd(fds[1])};
}

// Reads both output pipes until end-of-file (or until told to stop) and throws
// every byte away; then reaps the child once it has ended, so a child that dies
// on its own leaves no zombie either.
void drain(int out, int err, int stop, int pidfd)
{
    // Slots 0 and 1 are the output pipes and slot 2 is the stop eventfd. poll skips a slot whose
    // fd is -1, which is how a finished stream drops out.
    std::array<pollfd, 3> fds{pollfd{out, POLLIN, 0}, pollfd{err, POLLIN, 0}, pollfd{stop, POLLIN, 0}};
    std::array<char, 65536> buffer;
    int open_streams = 2;
    while (open_streams > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event on the stop descriptor ends the thread at once, even with output unread and
        // the child not reaped.
        if (fds[2].revents)
            return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            auto n = ::read(fds[i].fd, buffer.data(), buffer.size());
            // A full buffer may leave more bytes behind; poll reports them again on the next pass.
            // EINTR is retried the same way.
            if (n > 0 || (n < 0 && errno == EINTR))
                continue;
            fds[i].fd = -1; // end of file or a read error: this stream is done
            --open_streams;
        }
    }
    // Without a pidfd there is nothing to wait on here, so the child is reaped only by kill().
    if (pidfd < 0)
        return;
    // Both pipes reaching end of file does not prove the child has ended, because it can close
    // them and keep running. So this waits until the pidfd turns readable (the child exited) or
    // the stop signal arrives.
    std::array<pollfd, 2> wait_fds{pollfd{pidfd, POLLIN, 0}, pollfd{stop, POLLIN, 0}};
    while (::poll(wait_fds.data(), wait_fds.size(), -1) < 0 && errno == EINTR) {
    }
    // The pidfd has already reported the exit, so WNOHANG only collects the status. If kill()
    // reaped the child first, waitid fails and the failure is ignored.
    if (wait_fds[0].revents) {
        siginfo_t info{};
        ::waitid(static_cast<idtype_t>(P_PIDFD_ID), pidfd, &info, WEXITED | WNOHANG);
    }
}

} // namespace

// The destructor body joins the thread before any member is destroyed, so drain() never polls a
// descriptor that has been closed or reused.
struct Child::State {
    pid_t pid = -1;
    Fd pidfd;  // refers to this very process even after it is reaped, so no PID reuse can hit a stranger
    Fd stdin_write;
    Fd stdout_read;
    Fd stderr_read;
    Fd stop_drain;
    std::thread drainer;
    // Set by kill() after its wait, so a second kill() returns at once.
    bool reaped = false;

    ~State()
    {
        // Closing stdin first gives the child end of input before the drain thread is stopped.
        stdin_write.reset();
        if (drainer.joinable()) {
            // An eventfd takes an 8-byte counter. Writing 1 makes it readable, which wakes
            // drain()'s poll.
            std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(stop_drain.get(), &one, sizeof one);
            drainer.join();
        }
    }
};

Result<std::filesystem::path> current_executable_dir()
{
    std::error_code ec;
    // /proc/self/exe links to the running binary's resolved path, so the result does not depend on
    // how or from where the program was launched.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return make_error("cannot determine the program's own location: " + ec.message());
    return exe.parent_path();
}

Result<std::filesystem::path> sidecar_path(std::string_view name)
{
    auto dir = TRY(current_executable_dir());
    return dir / std::string(name);
}

Command& Command::env(std::string key, std::string value)
{
    env_.emplace_back(std::move(key), std::move(value));
    return *this;
}

Result<Child> Command::spawn() const
{
    std::vector<std::string> environment;
    // Drops each inherited entry whose name equals an override key. The '=' test keeps a key PATH
    // from removing PATHX=..., because text[4] is 'X', while PATH=/bin is dropped because text[4]
    // is '='.
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        bool overridden = false;
        for (auto& [key, value] : env_)
            overridden |= text.size() > key.size() && text.substr(0, key.size()) == key && text[key.size()] == '=';
        if (!overridden)
            environment.emplace_back(text);
    }
    for (auto& [key, value] : env_)
        environment.push_back(key + "=" + value);
    // envp points into `environment`; both live until the end of this function, past posix_spawn.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    auto [in_read, in_write] = TRY(make_pipe());
    auto [out_read, out_write] = TRY(make_pipe());
    auto [err_read, err_write] = TRY(make_pipe());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each dup2 places a pipe end on the child's descriptor 0, 1 or 2. The original ends carry
    // O_CLOEXEC and close in the child at exec.
    posix_spawn_file_actions_adddup2(&actions, in_read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with default signal handling whatever the host blocked.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string program = program_.string();
    // argv[0] is the program path, and there are no further arguments.
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number instead of setting errno. On this path every pipe end
    // closes through the Fd destructors.
    if (rc != 0)
        return make_error(os_error(rc));

    auto state = std::make_unique<Child::State>();
    state->pid = pid;
    // If pidfd_open fails it returns -1; Fd(-1) then makes kill() signal by PID and drain() skip
    // reaping.
    state->pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    state->stdin_write = std::move(in_write);
    state->stdout_read = std::move(out_read);
    state->stderr_read = std::move(err_read);
    // The stop signal: drain() polls this eventfd and ~State writes to it.
    state->stop_drain = Fd(::eventfd(0, EFD_CLOEXEC));
    // in_read, out_write and err_write close here: only the child holds them now.
    state->drainer = std::thread(drain, state->stdout_read.get(), state->stderr_read.get(), state->stop_drain.get(),
                                 state->pidfd.get());
    return Child(std::move(state));
}

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

// A moved-from handle reports -1.
int Child::pid() const { return state_ ? state_->pid : -1; }

Result<void> Child::kill()
{
    // A moved-from handle, or a child already killed, does nothing and succeeds.
    if (!state_ || state_->reaped)
        return {};
    bool by_pidfd = state_->pidfd.get() >= 0;
    int rc = by_pidfd ? static_cast<int>(::syscall(SYS_pidfd_send_signal, state_->pidfd.get(), SIGKILL, nullptr, 0))
                      : ::kill(state_->pid, SIGKILL);
    // errno is saved here, before waitid can overwrite it.
    int kill_error = rc == 0 ? 0 : errno;
    // SIGKILL cannot be caught, so this wait is short; it keeps no zombie behind.
    // ECHILD means the drain thread has reaped it already.
    siginfo_t info{};
    // A blocking wait that is retried only on EINTR. Any other failure, such as ECHILD, ends the
    // loop.
    while ((by_pidfd ? ::waitid(static_cast<idtype_t>(P_PIDFD_ID), state_->pidfd.get(), &info, WEXITED)
                     : ::waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED)) != 0 &&
           errno == EINTR) {
    }
    state_->reaped = true;
    // ESRCH means the child was already gone, which counts as success.
    if (kill_error != 0 && kill_error != ESRCH)
        return make_error(os_error(kill_error));
    return {};
}

} // namespace saklavar::shell
