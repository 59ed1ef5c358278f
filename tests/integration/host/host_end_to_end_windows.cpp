// nirvel-saklavar.exe end to end on Windows: the real host copied into a
// scratch folder beside the stand-in core, started as a separate process with
// its output in files; this program plays the user through window messages.
// The tray menu is driven by posting its item commands (WM_COMMAND) to the
// window that owns the icon, the same path a menu choice takes.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include <saklavar/app_identity.h>

#include "common/windows_text.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Title that picks out the main window among the host's windows.
constexpr const wchar_t* MAIN_TITLE = L"Nirvel Saklavar";
constexpr WPARAM SHOW_COMMAND = 1; // "Durumu Göster"
constexpr WPARAM QUIT_COMMAND = 2; // "Çıkış"
// Start of the one stderr line the host writes when the core cannot be started; only this prefix
// is matched.
constexpr const char* FAILED_CORE_PREFIX = "[saklavar] çekirdek başlatılamadı: ";

// Skips both null and INVALID_HANDLE_VALUE, since OpenProcess fails with the first and CreateFileW
// with the second.
struct HandleCloser {
    void operator()(HANDLE handle) const
    {
        if (handle && handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// Folder of this test executable, where the host and the test core are taken from; the buffer is
// sized for the longest extended path and then cut to the length GetModuleFileNameW returns.
fs::path own_folder()
{
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return fs::path(path).parent_path();
}

// Polls every 50 ms until done holds or the limit passes, then tries once more so a condition that
// turned true at the deadline still counts.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

std::string read_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Drops a trailing carriage return and empty lines, so CRLF and LF files give the same lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// "start pid=12 port=8791 args=0 stdin=open" → {start, pid: 12, …}
std::map<std::string, std::string> fields_of(const std::string& line)
{
    std::map<std::string, std::string> fields;
    std::istringstream stream(line);
    // A word without = is the event name; for repeated keys the last word wins.
    for (std::string word; stream >> word;) {
        auto equals = word.find('=');
        if (equals == std::string::npos)
            fields["event"] = word;
        else
            fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

bool process_running(DWORD pid)
{
    Handle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    // WAIT_TIMEOUT on a zero wait means the process has not ended; a pid that cannot be opened
    // counts as not running.
    return process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// Collects the top-level windows of pid whose class name and title equal the given ones; a null
// filter accepts any value.
std::vector<HWND> windows_of(DWORD pid, const wchar_t* class_name, const wchar_t* title)
{
    struct Search {
        DWORD pid;
        const wchar_t* class_name;
        const wchar_t* title;
        std::vector<HWND> found;
    } search{pid, class_name, title, {}};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // Returning TRUE in each branch keeps the enumeration going through every window.
            if (owner != search->pid)
                return TRUE;
            wchar_t text[256] = {};
            if (search->class_name) {
                ::GetClassNameW(window, text, 256);
                if (std::wstring_view(text) != search->class_name)
                    return TRUE;
            }
            if (search->title) {
                ::GetWindowTextW(window, text, 256);
                if (std::wstring_view(text) != search->title)
                    return TRUE;
            }
            search->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The notification area answers NIM_MODIFY only for an icon it holds.
bool icon_is_shown(HWND owner)
{
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    // Only the owner and id 1 are set and no field changes, so the call just tests whether that
    // icon is held.
    data.uID = 1;
    return ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

// A started host: its process and the files its stdout and stderr went to.
class Host {
public:
    // Standard output and error go to name.stdout and name.stderr in folder and standard input
    // reads NUL; the handles are inheritable and passed with inheritance on, and the local copies
    // close when the constructor ends.
    Host(const fs::path& folder, const std::wstring& arguments, const std::string& name) : folder_(folder)
    {
        stderr_path_ = folder / (name + ".stderr");
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        Handle output(::CreateFileW((folder / (name + ".stdout")).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                    CREATE_ALWAYS, 0, nullptr));
        Handle error(::CreateFileW(stderr_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                                   nullptr));
        Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                   0, nullptr));
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = output.get();
        startup.hStdError = error.get();
        auto program = (folder / "nirvel-saklavar.exe").wstring();
        // The program path is quoted so a folder with spaces stays one argument; arguments follow
        // as given.
        std::wstring command_line = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        PROCESS_INFORMATION started{};
        // The host runs with folder as its working directory, beside the copied core.
        if (::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             folder.c_str(), &startup, &started)) {
            process_.reset(started.hProcess);
            ::CloseHandle(started.hThread);
            // pid_ is set only on success, so started() reports a failed CreateProcessW.
            pid_ = started.dwProcessId;
        }
    }

    // Terminates a host still running so no process outlives the test, then waits up to 5 seconds
    // for it to end.
    ~Host()
    {
        if (process_ && running())
            ::TerminateProcess(process_.get(), 1);
        if (process_)
            ::WaitForSingleObject(process_.get(), 5000);
    }

    bool started() const { return pid_ != 0; }
    DWORD pid() const { return pid_; }
    bool running() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }
    std::optional<DWORD> wait_exit(std::chrono::milliseconds limit)
    {
        // Only WAIT_OBJECT_0 means the process ended within the limit; a timeout gives an empty
        // result.
        if (::WaitForSingleObject(process_.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        ::GetExitCodeProcess(process_.get(), &code);
        return code;
    }
    std::string error_output() const { return read_file(stderr_path_); }

    HWND main_window() const
    {
        auto found = windows_of(pid_, nullptr, MAIN_TITLE);
        // Null unless exactly one window matches, so a duplicate main window fails the checks.
        return found.size() == 1 ? found.front() : nullptr;
    }
    HWND tray_owner() const
    {
        // The tray owner is found by its class, the app identifier plus -tray.
        auto tray_class = saklavar::wide_from_utf8(std::string(saklavar::identity::kIdentifier) + "-tray");
        auto found = windows_of(pid_, tray_class.c_str(), nullptr);
        return found.size() == 1 ? found.front() : nullptr;
    }

private:
    fs::path folder_;
    fs::path stderr_path_;
    Handle process_;
    DWORD pid_ = 0;
};

class HostEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, temp);
        // One folder per test process and test name, emptied first and given a fresh copy of the
        // host.
        folder_ = fs::path(temp) / ("saklavar-host-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(own_folder() / "nirvel-saklavar.exe", folder_ / "nirvel-saklavar.exe");
        // The record path goes through the environment, which the host started later inherits.
        record_ = folder_ / "core-record.txt";
        ::SetEnvironmentVariableW(L"TEST_CORE_RECORD", record_.c_str());
    }

    void TearDown() override
    {
        // Terminates every core the record shows was started, whether or not the host ended it,
        // before the folder is removed; the error_code keeps a removal failure from throwing.
        for (const auto& line : lines_of(read_file(record_))) {
            auto fields = fields_of(line);
            if (fields["event"] != "start")
                continue;
            Handle core(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, std::stoul(fields["pid"])));
            if (core && ::TerminateProcess(core.get(), 1))
                ::WaitForSingleObject(core.get(), 5000);
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Tests that skip this run the host with no core file beside it.
    void install_core() { fs::copy_file(own_folder() / "saklavar-test-core.exe", folder_ / "nrv-kasa-core.exe"); }

    // Rereads the record on each call, so the count of start lines grows as cores are started.
    std::vector<std::map<std::string, std::string>> core_starts() const
    {
        std::vector<std::map<std::string, std::string>> starts;
        for (const auto& line : lines_of(read_file(record_))) {
            if (auto fields = fields_of(line); fields["event"] == "start")
                starts.push_back(fields);
        }
        return starts;
    }

    // The host up: main window and tray owner found, the core started when installed.
    void wait_ready(Host& host, bool with_core = true)
    {
        ASSERT_TRUE(host.started()) << "CreateProcessW failed";
        ASSERT_TRUE(wait_until([&] { return host.main_window() && host.tray_owner(); }))
            << "no main window or tray owner; stderr: " << host.error_output();
        // Without a core no start line would appear, so that wait is skipped.
        if (with_core) {
            ASSERT_TRUE(wait_until([&] { return !core_starts().empty(); })) << "the core was never started";
        }
    }

    fs::path folder_;
    fs::path record_;
};

} // namespace

TEST_F(HostEndToEnd, a_fresh_start_shows_the_icon_keeps_the_window_hidden_and_starts_the_core_once)
{
    install_core();
    Host host(folder_, L"", "host");
    wait_ready(host);
    HWND window = host.main_window();
    EXPECT_FALSE(::IsWindowVisible(window)) << "the window must start hidden";
    EXPECT_TRUE(icon_is_shown(host.tray_owner())) << "the notification area must hold the icon";

    // A short extra wait so a late second core start would show in the count.
    std::this_thread::sleep_for(500ms);
    auto starts = core_starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["port"], "8791");
    EXPECT_EQ(starts[0]["args"], "0");
    EXPECT_EQ(starts[0]["stdin"], "open");
    EXPECT_TRUE(process_running(std::stoul(starts[0]["pid"])));
    EXPECT_EQ(host.error_output(), "");
}

TEST_F(HostEndToEnd, show_status_then_close_only_hides_and_quit_ends_the_core_then_the_host_with_zero)
{
    install_core();
    Host host(folder_, L"", "host");
    wait_ready(host);
    HWND window = host.main_window();
    HWND tray = host.tray_owner();
    DWORD core_pid = std::stoul(core_starts().at(0)["pid"]);

    ::PostMessageW(tray, WM_COMMAND, SHOW_COMMAND, 0);
    // The tray command arrives like a menu choice; polling covers the host handling it after the
    // post returns.
    EXPECT_TRUE(wait_until([&] { return ::IsWindowVisible(window) != FALSE; })) << "Durumu Göster must show the window";

    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(wait_until([&] { return !::IsWindowVisible(window); })) << "closing must hide the window";
    // Time for the host to act on the close before checking that it still runs.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(host.running()) << "closing the window must not end the program";
    EXPECT_TRUE(::IsWindow(window));
    EXPECT_TRUE(process_running(core_pid));

    ::PostMessageW(tray, WM_COMMAND, SHOW_COMMAND, 0);
    EXPECT_TRUE(wait_until([&] { return ::IsWindowVisible(window) != FALSE; }));
    // The same handle shows the window was hidden and shown again, not recreated.
    EXPECT_EQ(host.main_window(), window) << "the same window comes back";

    ::PostMessageW(tray, WM_COMMAND, QUIT_COMMAND, 0);
    auto code = host.wait_exit(15s);
    ASSERT_TRUE(code.has_value()) << "Çıkış must end the host";
    EXPECT_EQ(*code, 0u);
    // Quitting ends the core as well as the host, and the icon goes with them.
    EXPECT_FALSE(process_running(core_pid)) << "the core must be ended";
    EXPECT_FALSE(icon_is_shown(tray)) << "the icon must be gone";
    EXPECT_EQ(core_starts().size(), 1u);
}

TEST_F(HostEndToEnd, without_a_core_one_line_is_written_and_quit_still_exits_zero)
{
    Host host(folder_, L"", "host");
    wait_ready(host, false);
    // Waits for the first stderr text, then a bit longer so a second line would break the count of
    // one.
    ASSERT_TRUE(wait_until([&] { return !host.error_output().empty(); }));
    std::this_thread::sleep_for(300ms);
    auto lines = lines_of(host.error_output());
    ASSERT_EQ(lines.size(), 1u) << host.error_output();
    EXPECT_EQ(lines[0].rfind(FAILED_CORE_PREFIX, 0), 0u) << lines[0];
    EXPECT_TRUE(icon_is_shown(host.tray_owner()));

    ::PostMessageW(host.tray_owner(), WM_COMMAND, QUIT_COMMAND, 0);
    auto code = host.wait_exit(15s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);
}

TEST_F(HostEndToEnd, a_second_start_hands_over_exits_zero_and_shows_the_first_window)
{
    install_core();
    Host first(folder_, L"", "first");
    wait_ready(first);
    HWND window = first.main_window();
    ASSERT_FALSE(::IsWindowVisible(window));

    // Arguments with a quoted space and non-ASCII letters; the test checks only that this start
    // hands over and exits 0.
    Host second(folder_, L"--bir \"iki üç\" çğüşöı", "second");
    ASSERT_TRUE(second.started());
    auto code = second.wait_exit(20s);
    ASSERT_TRUE(code.has_value()) << "the second start must end; stderr: " << second.error_output();
    EXPECT_EQ(*code, 0u);
    // The hand-over is synchronous: the first has shown its window before the second ended.
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_TRUE(first.running());
    // One start line in all: the second start launched no core of its own.
    EXPECT_EQ(core_starts().size(), 1u) << "no second core";
}
