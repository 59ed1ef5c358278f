// The single-instance guard between real processes (single_instance_probe.exe,
// built beside this test): mutex, hidden receiving window, WM_COPYDATA.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <deque>
#include <vector>

#include "common/windows_text.h"
#include "shell/child_process.h"
#include "shell/single_instance.h"
#include "shell/win32/command_line.h"
#include "windows_test_support.h"

namespace fs = std::filesystem;
using namespace saklavar;
using namespace std::chrono_literals;

namespace {

using Process = test::ProcessWatch;

// Each test gets its own guard identifier and temp folder. Both are exported as PROBE_ID and
// PROBE_DIR, and the probes inherit them. Starts are kept in processes_ and are ended on teardown.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto probe = shell::sidecar_path("single_instance_probe");
        ASSERT_TRUE(probe.ok()) << probe.error();
        probe_ = *probe;
        auto name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The test name is cut to 24 characters. The four test names here differ within those 24
        // characters, so each test still gets its own mutex and window names.
        id_ = "saklavar-si-test-" + std::to_string(::GetCurrentProcessId()) + "-" + name.substr(0, 24);
        dir_ = fs::temp_directory_path() / id_;
        fs::create_directories(dir_);
        ::SetEnvironmentVariableW(L"PROBE_ID", wide_from_utf8(id_).c_str());
        ::SetEnvironmentVariableW(L"PROBE_DIR", dir_.wstring().c_str());
    }
    void TearDown() override
    {
        // The probes are cleared first so that their files can be removed afterwards.
        processes_.clear();
        test::remove_folder(dir_);
    }

    // The probe's own quoted path is argv[0], followed by each quoted argument. The working
    // directory defaults to dir_, which is what the third start's hand-over expects. The returned
    // reference stays valid because processes_ is a deque.
    const Process& start(const std::vector<std::wstring>& args = {}, const fs::path& cwd = {})
    {
        std::wstring command_line = shell::quote_argument(probe_.wstring());
        for (const auto& arg : args)
            command_line += L" " + shell::quote_argument(arg);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        std::wstring directory = cwd.empty() ? dir_.wstring() : cwd.wstring();
        // CreateProcessW may write into the command-line buffer, so a mutable buffer is passed
        // rather than a literal.
        bool started = ::CreateProcessW(probe_.wstring().c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, directory.c_str(), &startup, &info);
        // A failed start only records a failure. The zeroed handle and pid are still stored.
        EXPECT_TRUE(started) << ::GetLastError();
        ::CloseHandle(info.hThread);
        processes_.emplace_back(info.hProcess, info.dwProcessId);
        return processes_.back();
    }

    // Returns an empty string when the file is missing, and role relies on that.
    std::string read(const std::string& name) const
    {
        std::ifstream file(dir_ / name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // "first", "ordinary", or empty when the process never got that far in time.
    std::string role(const Process& process, std::chrono::milliseconds limit = 15000ms) const
    {
        // Polls every 20 ms until the file has content or the limit passes.
        auto name = "role-" + std::to_string(process.pid()) + ".txt";
        auto deadline = std::chrono::steady_clock::now() + limit;
        // Read until there is something to read: just after the probe's rename
        // the file can show up while its own handle still refuses sharing.
        for (;;) {
            auto text = read(name);
            if (!text.empty() || std::chrono::steady_clock::now() >= deadline)
                return text;
            std::this_thread::sleep_for(20ms);
        }
    }

    // Looks the window up by the same class and title suffixes the probe uses.
    HWND endpoint() const
    {
        auto id = wide_from_utf8(id_);
        return ::FindWindowW((id + L"-sic").c_str(), (id + L"-siw").c_str());
    }

    fs::path probe_;
    std::string id_;
    fs::path dir_;
    std::deque<Process> processes_; // references stay valid as starts are added
};

} // namespace

TEST_F(SingleInstanceTest, a_second_start_hands_over_and_exits_0_only_after_the_first_recorded_it)
{
    const auto& first = start();
    ASSERT_EQ(role(first), "first");

    // A non-ASCII folder name with spaces, to check that the hand-over keeps the working directory
    // intact.
    auto workdir = dir_ / fs::path(wide_from_utf8("çalışma klasörü"));
    fs::create_directories(workdir);
    // The arguments cover non-ASCII text, an empty argument, an embedded quote and a trailing
    // backslash, so quoting must round-trip each one exactly.
    std::vector<std::wstring> args = {L"--flag", wide_from_utf8("çğüşöı ile boşluk"), L"", L"a\"b", L"ends\\"};
    const auto& second = start(args, workdir);
    // The second start must exit by itself once it has handed over.
    ASSERT_TRUE(second.ended(20000ms));
    EXPECT_EQ(second.exit_code(), 0u);
    // Checked at once, without waiting: the hand-over is synchronous.
    auto expected = "thread=loop\ncwd=" + utf8_from_wide(workdir.wstring()) +
                    "\narg=--flag\narg=çğüşöı ile boşluk\narg=\narg=a\"b\narg=ends\\\n";
    EXPECT_EQ(read("handover-1.txt"), expected);
    // No role file means the second start stopped after the hand-over and never reached the point
    // of writing its role.
    EXPECT_FALSE(fs::exists(dir_ / ("role-" + std::to_string(second.pid()) + ".txt")))
        << "the second start went on after handing over";

    const auto& third = start();
    ASSERT_TRUE(third.ended(20000ms));
    EXPECT_EQ(third.exit_code(), 0u);
    // No arguments gives a file with the cwd line only.
    EXPECT_EQ(read("handover-2.txt"), "thread=loop\ncwd=" + utf8_from_wide(dir_.wstring()) + "\n")
        << "a start without arguments hands over an empty list";
}

TEST_F(SingleInstanceTest, the_lock_without_a_receiving_window_lets_the_start_go_on_as_an_ordinary_instance)
{
    // Held by us: as while a first instance is between taking the lock and
    // opening its window, or is ending.
    HANDLE lock = ::CreateMutexW(nullptr, TRUE, wide_from_utf8(id_ + "-sim").c_str());
    // The mutex is created with the same -sim name the guard uses, and this process owns it.
    ASSERT_NE(lock, nullptr);
    // The mutex must be new, not left over from another run.
    ASSERT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    auto started = std::chrono::steady_clock::now();
    const auto& probe = start();
    EXPECT_EQ(role(probe), "ordinary");
    // Without a window to hand over to, the probe must give up searching quickly rather than wait
    // out the whole limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the search for the window is brief";
    EXPECT_EQ(endpoint(), nullptr) << "an ordinary instance opens no endpoint";
    ::CloseHandle(lock);
}

TEST_F(SingleInstanceTest, a_start_after_the_first_instance_ended_becomes_the_first)
{
    {
        const auto& first = start();
        ASSERT_EQ(role(first), "first");
        // The probe is ended before the next start. The reference first is not used after this
        // point.
        processes_.clear(); // terminated: the lock is abandoned, the window gone
    }
    const auto& next = start();
    EXPECT_EQ(role(next), "first");
}

TEST_F(SingleInstanceTest, the_receiving_window_refuses_foreign_or_malformed_data_and_keeps_working)
{
    const auto& first = start();
    ASSERT_EQ(role(first), "first");
    HWND window = endpoint();
    ASSERT_NE(window, nullptr);

    // Wraps the bytes in a COPYDATASTRUCT with the given tag. The result is whatever the window
    // procedure returned.
    auto send = [&](ULONG_PTR tag, std::string_view bytes) {
        COPYDATASTRUCT data{tag, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
        return ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    // A valid payload, with a cwd and one argument, used both to build the refused cases and for
    // the final send.
    auto valid = shell::encode_handover({"C:\\iş", {"x"}});
    // The tag the guard's window accepts.
    const ULONG_PTR tag = 0x5349484F;
    struct Case {
        const char* what;
        ULONG_PTR tag;
        std::string bytes;
    } refused[] = {
        {"another program's tag", 1, valid},
        {"cut short", tag, valid.substr(0, valid.size() - 1)},
        {"empty", tag, ""},
        {"over the size limit", tag, std::string(shell::MAX_HANDOVER_BYTES + 1, '\0')},
    };
    // Each malformed or foreign message must be answered FALSE.
    for (const auto& c : refused)
        EXPECT_EQ(send(c.tag, c.bytes), FALSE) << c.what;
    // No refused message may reach the handler.
    EXPECT_FALSE(fs::exists(dir_ / "handover-1.txt"));

    ::SendMessageW(window, WM_CLOSE, 0, 0);
    // A close request from another process must not take the endpoint down, and the valid payload
    // must still be recorded.
    EXPECT_EQ(send(tag, valid), TRUE) << "the endpoint outlives a close request from outside";
    EXPECT_EQ(read("handover-1.txt"), "thread=loop\ncwd=C:\\iş\narg=x\n");
}
