#include "shell/child_process.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cwchar>

#include "common/windows_text.h"
#include "shell/win32/command_line.h"

namespace saklavar::shell {
namespace {

std::string os_error(DWORD code)
{
    auto text = system_message(code);
    return (text.empty() ? std::string("system error") : text) + " (os error " + std::to_string(code) + ")";
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    ~Handle() { reset(); }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset()
    {
        if (handle_)
            ::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

struct Pipe {
    Handle read;
    Handle write;
};

// Both ends start non-inheritable; only the child's end is made inheritable,
// and the handle list below lets exactly those ends into the child.
Result<Pipe> make_pipe()
{
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0))
        return make_error(os_error(::GetLastError()));
    return Pipe{Handle(read), Handle(write)};
}

Result<void> make_inheritable(const Handle& handle)
{
    if (!::SetHandleInformation(handle.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        return make_error(os_error(::GetLastError()));
    return {};
}

std::wstring_view variable_name(std::wstring_view entry)
{
    // Names of the per-drive current folders start with '=' ("=C:=C:\\work").
    auto equals = entry.find(L'=', 1);
    return entry.substr(0, equals == std::wstring_view::npos ? entry.size() : equals);
}

int compare_names(std::wstring_view a, std::wstring_view b)
{
    int result = ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
    return result - CSTR_EQUAL;
}

// The program's own environment with `extra` added or replacing variables of
// the same name (names compare without case, as Windows does), sorted by name
// as CreateProcessW expects, each entry ending in L'\0' plus one more at the end.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& extra)
{
    auto same_name = [](std::wstring_view a, std::wstring_view b) { return compare_names(variable_name(a), variable_name(b)) == 0; };
    std::vector<std::wstring> added;
    for (auto& [key, value] : extra) {
        auto entry = wide_from_utf8(key) + L"=" + wide_from_utf8(value);
        std::erase_if(added, [&](const std::wstring& e) { return same_name(e, entry); }); // the last setting wins
        added.push_back(std::move(entry));
    }
    std::vector<std::wstring> entries;
    if (wchar_t* own = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = own; *entry; entry += std::wcslen(entry) + 1) {
            std::wstring_view text(entry);
            if (std::none_of(added.begin(), added.end(), [&](const std::wstring& e) { return same_name(e, text); }))
                entries.emplace_back(text);
        }
        ::FreeEnvironmentStringsW(own);
    }
    entries.insert(entries.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return compare_names(variable_name(a), variable_name(b)) < 0;
    });
    std::wstring block;
    for (auto& entry : entries) {
        block += entry;
        block.push_back(L'\0');
    }
    if (entries.empty())
        block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

class AttributeList {
public:
    Result<void> init(HANDLE* handles, std::size_t count)
    {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return make_error(os_error(::GetLastError()));
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                         nullptr, nullptr))
            return make_error(os_error(::GetLastError()));
        return {};
    }
    ~AttributeList()
    {
        if (list_)
            ::DeleteProcThreadAttributeList(list_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Reads one output pipe to its end and throws the bytes away, until the child
// closes its end or the handle's owner asks it to stop.
struct Drainer {
    Handle pipe;
    Handle thread;
    std::atomic<bool> stop{false};
    std::array<char, 65536> buffer;

    static DWORD WINAPI run(void* self_pointer)
    {
        auto* self = static_cast<Drainer*>(self_pointer);
        DWORD got = 0;
        while (!self->stop.load() &&
               ::ReadFile(self->pipe.get(), self->buffer.data(), static_cast<DWORD>(self->buffer.size()), &got, nullptr)) {
        }
        return 0;
    }

    Result<void> start()
    {
        thread = Handle(::CreateThread(nullptr, 64 * 1024, &Drainer::run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
        if (!thread)
            return make_error(os_error(::GetLastError()));
        return {};
    }

    // A read in progress is cancelled; a cancel that lands between two reads
    // finds nothing to cancel, so it is repeated until the thread has ended.
    void finish()
    {
        if (!thread)
            return;
        stop.store(true);
        while (::WaitForSingleObject(thread.get(), 0) == WAIT_TIMEOUT) {
            ::CancelSynchronousIo(thread.get());
            ::WaitForSingleObject(thread.get(), 10);
        }
        thread.reset();
    }

    ~Drainer() { finish(); }
};

} // namespace

struct Child::State {
    DWORD pid = 0;
    Handle process;
    Handle stdin_write;
    Drainer out;
    Drainer err;

    ~State()
    {
        stdin_write.reset();
        out.finish();
        err.finish();
    }
};

Result<std::filesystem::path> current_executable_dir()
{
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
        if (length == 0)
            return make_error("cannot determine the program's own location: " + os_error(::GetLastError()));
        if (length < module.size()) {
            module.resize(length);
            break;
        }
        if (module.size() >= 32768)
            return make_error("cannot determine the program's own location: the path is too long");
        module.resize(module.size() * 2);
    }
    // The real path: links and junctions on the way are resolved, as /proc/self/exe does.
    Handle file(::CreateFileW(module.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file) {
        std::wstring real(module.size() + 64, L'\0');
        DWORD length = ::GetFinalPathNameByHandleW(file.get(), real.data(), static_cast<DWORD>(real.size()), FILE_NAME_NORMALIZED);
        if (length >= real.size()) {
            real.resize(length + 1);
            length = ::GetFinalPathNameByHandleW(file.get(), real.data(), static_cast<DWORD>(real.size()), FILE_NAME_NORMALIZED);
        }
        if (length > 0 && length < real.size()) {
            real.resize(length);
            // "\\?\C:\..." and "\\?\UNC\server\..." back to their usual forms.
            if (real.starts_with(L"\\\\?\\UNC\\"))
                real = L"\\\\" + real.substr(8);
            else if (real.starts_with(L"\\\\?\\") && real.size() > 6 && real[5] == L':')
                real = real.substr(4);
            module = std::move(real);
        }
    }
    return std::filesystem::path(module).parent_path();
}

Result<std::filesystem::path> sidecar_path(std::string_view name)
{
    auto dir = TRY(current_executable_dir());
    return dir / (wide_from_utf8(name) + L".exe");
}

Command& Command::env(std::string key, std::string value)
{
    env_.emplace_back(std::move(key), std::move(value));
    return *this;
}

Result<Child> Command::spawn() const
{
    auto environment = environment_block(env_);
    std::wstring program = program_.wstring();
    // The program path also as the first element of the command line, quoted so
    // the child reads it back whole; lpApplicationName names the file itself, so
    // a path with spaces is never tried piece by piece.
    std::wstring command_line = quote_argument(program);

    auto in = TRY(make_pipe());
    auto out = TRY(make_pipe());
    auto err = TRY(make_pipe());

    // The child's ends are inheritable only until they close at the end of this
    // call, and the handle list below lets exactly these three into the child.
    TRY_VOID(make_inheritable(in.read));
    TRY_VOID(make_inheritable(out.write));
    TRY_VOID(make_inheritable(err.write));
    HANDLE inherited[] = {in.read.get(), out.write.get(), err.write.get()};
    AttributeList attributes;
    TRY_VOID(attributes.init(inherited, std::size(inherited)));

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.read.get();
    startup.StartupInfo.hStdOutput = out.write.get();
    startup.StartupInfo.hStdError = err.write.get();
    startup.lpAttributeList = attributes.get();

    PROCESS_INFORMATION info{};
    BOOL started = ::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                    CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                    environment.data(), nullptr, &startup.StartupInfo, &info);
    if (!started)
        return make_error(os_error(::GetLastError()));
    ::CloseHandle(info.hThread);

    auto state = std::make_unique<Child::State>();
    state->pid = info.dwProcessId;
    state->process = Handle(info.hProcess);
    state->stdin_write = std::move(in.write);
    state->out.pipe = std::move(out.read);
    state->err.pipe = std::move(err.read);
    // in.read, out.write and err.write close when this returns: only the child holds them then.
    if (auto drained = state->out.start(); !drained) {
        ::TerminateProcess(state->process.get(), 1);
        return make_error(drained.error());
    }
    if (auto drained = state->err.start(); !drained) {
        ::TerminateProcess(state->process.get(), 1);
        return make_error(drained.error());
    }
    return Child(std::move(state));
}

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

int Child::pid() const { return state_ ? static_cast<int>(state_->pid) : -1; }

Result<void> Child::kill()
{
    if (!state_ || !state_->process)
        return {};
    HANDLE process = state_->process.get();
    if (!::TerminateProcess(process, 1)) {
        DWORD error = ::GetLastError();
        // A process that has already ended refuses termination (access denied
        // on Windows); that is the outcome asked for.
        DWORD code = 0;
        if (::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE)
            return {};
        if (::WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
            return {};
        return make_error(os_error(error));
    }
    // Termination is asynchronous; it is done once the handle is signalled.
    ::WaitForSingleObject(process, INFINITE);
    return {};
}

} // namespace saklavar::shell
