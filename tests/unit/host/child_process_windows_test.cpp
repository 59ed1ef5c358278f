// The Windows child process with a real child (child_probe_windows.cpp, built
// beside this test).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "common/windows_text.h"
#include "shell/child_process.h"
#include "windows_test_support.h"

namespace fs = std::filesystem;
using namespace saklavar;
using namespace saklavar::shell;
using namespace std::chrono_literals;

namespace {

using Process = test::ProcessWatch;

// Runs the probe program built beside this test, choosing what the probe does through PROBE_MODE
// and where it writes its reports through PROBE_DIR. Each test gets its own temporary folder.
class ChildProcessWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The probe is found the same way the program finds its own sidecars, so this also checks
        // sidecar_path against a real file.
        auto probe = sidecar_path("saklavar_child_probe");
        ASSERT_TRUE(probe.ok()) << probe.error();
        probe_ = *probe;
        ASSERT_TRUE(fs::exists(probe_)) << "the probe is built beside the test";
        dir_ = fs::temp_directory_path() / ("saklavar-child-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { test::remove_folder(dir_); }

    // An empty program means the built probe. Tests that need a particular path pass a copy of the
    // probe instead.
    Command probe(const std::string& mode, const fs::path& program = {})
    {
        Command command(program.empty() ? probe_ : program);
        command.env("PROBE_DIR", utf8_from_wide(dir_.wstring())).env("PROBE_MODE", mode);
        return command;
    }

    std::string read(const std::string& name)
    {
        // Binary mode keeps the bytes exactly as the probe wrote them.
        std::ifstream file(dir_ / name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Splits each name=value line at its first '='. For example, "self=C:\x=y" gives "self" and
    // "C:\x=y". A line with no '=' maps the whole line to itself, because npos + 1 wraps to 0.
    std::map<std::string, std::string> record()
    {
        std::map<std::string, std::string> fields;
        std::istringstream lines(read("record.txt"));
        for (std::string line; std::getline(lines, line);) {
            auto equals = line.find('=');
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return fields;
    }

    bool wait_for_file(const std::string& name, std::chrono::milliseconds limit = 10000ms)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            // Unlike the POSIX helper, this checks only that the file exists, not its contents.
            if (fs::exists(dir_ / name))
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    fs::path probe_;
    fs::path dir_;
};

} // namespace

TEST_F(ChildProcessWindowsTest, spawn_adds_the_variable_to_the_inherited_environment_and_passes_no_arguments)
{
    ::SetEnvironmentVariableW(L"SAKLAVAR_TEST_INHERITED", L"kept");
    // Names compare without case on Windows: this one must be replaced, not doubled.
    ::SetEnvironmentVariableW(L"nrv_agent_port", L"1");
    // The probe collects every entry that matches NRV_AGENT_PORT in any case. A lone "8791"
    // therefore shows that the lowercase entry was replaced, not kept next to the new one.
    auto child = probe("record").env("NRV_AGENT_PORT", "8791").spawn();
    ::SetEnvironmentVariableW(L"nrv_agent_port", nullptr);
    ASSERT_TRUE(child.ok()) << child.error();
    Process process(static_cast<DWORD>(child->pid()));
    ASSERT_TRUE(wait_for_file("record.txt"));
    auto fields = record();
    // CommandLineToArgvW counts the program path as the first element, so a count of 1 means no
    // extra arguments.
    EXPECT_EQ(fields["args"], "1") << "the program path is the only element of the command line";
    EXPECT_EQ(fields["inherited"], "kept");
    EXPECT_EQ(fields["port"], "8791");
    EXPECT_EQ(fields["sorted"], "1") << "the environment block is sorted by name, as Windows expects";
    EXPECT_EQ(fields["stdin_pipe"], "1");
    EXPECT_EQ(fields["console_window"], "0") << "a console program started without a console window";
    // fs::equivalent compares the files themselves, so a difference in the way the path is written
    // cannot fail the test.
    EXPECT_TRUE(fs::equivalent(fs::path(wide_from_utf8(fields["self"])), probe_));
    EXPECT_TRUE(child->kill().ok());
}

TEST_F(ChildProcessWindowsTest, a_program_path_with_spaces_and_turkish_letters_starts_that_very_file)
{
    // Read piece by piece, "…\a b çğüşöı\probe.exe" would start "…\a.exe" first.
    auto folder = dir_ / fs::path(wide_from_utf8("a b çğüşöı"));
    fs::create_directories(folder);
    fs::copy_file(probe_, folder / "probe.exe");
    // A copy named a.exe is placed where a command line split at the first space would point, so a
    // badly quoted start would really run that copy and report the wrong self path.
    fs::copy_file(probe_, dir_ / "a.exe");
    auto child = probe("record", folder / "probe.exe").spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    Process process(static_cast<DWORD>(child->pid()));
    ASSERT_TRUE(wait_for_file("record.txt"));
    auto fields = record();
    EXPECT_TRUE(fs::equivalent(fs::path(wide_from_utf8(fields["self"])), folder / "probe.exe")) << fields["self"];
    EXPECT_EQ(fields["args"], "1") << "the quoted path reads back as one element";
    EXPECT_TRUE(child->kill().ok());
}

TEST_F(ChildProcessWindowsTest, no_handle_but_the_three_pipe_ends_reaches_the_child)
{
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // The event is made inheritable in this process. Only a list of the handles to inherit can
    // keep it out of the child.
    ASSERT_TRUE(::SetHandleInformation(event, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
    // The handle's numeric value is passed in decimal. The probe sets the event by that value,
    // which can only reach this event if the handle was inherited.
    auto child = probe("record").env("PROBE_LEAK_HANDLE", std::to_string(reinterpret_cast<std::uintptr_t>(event))).spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    Process process(static_cast<DWORD>(child->pid()));
    ASSERT_TRUE(wait_for_file("record.txt"));
    // A zero timeout reads the event's state without waiting for it.
    bool leaked = ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    ::CloseHandle(event);
    EXPECT_TRUE(child->kill().ok());
    EXPECT_FALSE(leaked) << "an inheritable handle outside the list reached the child";
}

TEST_F(ChildProcessWindowsTest, stdin_stays_open_until_the_handle_is_released)
{
    auto child = probe("record").spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    Process process(static_cast<DWORD>(child->pid()));
    ASSERT_TRUE(wait_for_file("record.txt"));
    // Gives the probe time to reach end of input if stdin had been closed too early.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(fs::exists(dir_ / "eof.txt")) << "nothing may close or write the child's stdin while it is held";
    {
        auto released = std::move(child).value();
    }
    EXPECT_TRUE(wait_for_file("eof.txt")) << "releasing the handle closes stdin";
    // In record mode the probe sleeps after writing eof.txt, so it should still be running when
    // this is checked.
    EXPECT_FALSE(process.ended()) << "releasing the handle does not end the child";
}

TEST_F(ChildProcessWindowsTest, kill_ends_the_child_with_exit_code_1_and_a_second_kill_succeeds)
{
    auto child = probe("record").spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    Process process(static_cast<DWORD>(child->pid()));
    // Later checks of ended() and exit_code() mean nothing unless the watch could open the
    // process.
    ASSERT_TRUE(process.opened());
    ASSERT_TRUE(wait_for_file("record.txt"));
    ASSERT_FALSE(process.ended());
    auto killed = child->kill();
    EXPECT_TRUE(killed.ok()) << killed.error();
    EXPECT_TRUE(process.ended()) << "kill returns once the process has ended";
    // Kill ends the child with exit code 1, which tells it apart from the probe's own exit codes.
    EXPECT_EQ(process.exit_code(), 1u);
    auto again = child->kill();
    EXPECT_TRUE(again.ok()) << "terminating an ended process counts as success: " << again.error();
    // The second kill must not change the exit code the first one set.
    EXPECT_EQ(process.exit_code(), 1u);
}

TEST_F(ChildProcessWindowsTest, a_child_that_ended_by_itself_counts_as_killed_and_keeps_its_exit_code)
{
    auto child = probe("exit3").spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    Process process(static_cast<DWORD>(child->pid()));
    ASSERT_TRUE(process.opened());
    // The probe in exit3 mode returns 3 at once, so it ends without being killed.
    ASSERT_TRUE(process.ended(10000ms));
    auto killed = child->kill();
    EXPECT_TRUE(killed.ok()) << killed.error();
    EXPECT_EQ(process.exit_code(), 3u);
}

TEST_F(ChildProcessWindowsTest, output_is_drained_so_a_loud_child_never_blocks)
{
    auto child = probe("loud").spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    Process process(static_cast<DWORD>(child->pid()));
    // The probe writes 8 MB to each stream before done.txt, so the file appears only if both pipes
    // were being read.
    EXPECT_TRUE(wait_for_file("done.txt", 30000ms)) << "8 MB on stdout and 8 MB on stderr were read away";
    // The loud probe sleeps after done.txt, and it returns 91 if a write fails. An ended process
    // therefore points to a failure, and its exit code is printed to show which.
    EXPECT_FALSE(process.ended()) << "exit code " << process.exit_code();
    EXPECT_TRUE(child->kill().ok());
}

TEST_F(ChildProcessWindowsTest, releasing_the_handle_of_a_child_still_writing_stops_the_reading)
{
    auto child = probe("endless").spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    Process process(static_cast<DWORD>(child->pid()));
    ASSERT_TRUE(wait_for_file("writing.txt"));
    // Gives the reading time to settle into a read that is waiting, so releasing the handle has a
    // read in progress to cancel.
    std::this_thread::sleep_for(200ms);
    auto started = std::chrono::steady_clock::now();
    {
        auto released = std::move(child).value();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "a read in progress is cancelled, not waited out";
    // In endless mode the probe writes write-failed.txt only once a write to stdout fails.
    EXPECT_TRUE(wait_for_file("write-failed.txt")) << "with the reading end closed the child's writes fail";
}

TEST_F(ChildProcessWindowsTest, a_program_that_cannot_be_started_fails_with_the_system_code)
{
    std::ofstream(dir_ / "not-a-program.exe") << "data";
    struct Case {
        fs::path program;
        std::string code;
    } cases[] = {
        {dir_ / "absent.exe", "(os error 2)"},            // ERROR_FILE_NOT_FOUND
        {dir_ / "not-a-program.exe", "(os error 193)"},   // ERROR_BAD_EXE_FORMAT
    };
    for (const auto& c : cases) {
        auto child = Command(c.program).spawn();
        ASSERT_FALSE(child.ok()) << c.program;
        // The check matches only the end of the message, because the system's text before the code
        // depends on the system.
        EXPECT_TRUE(child.error().ends_with(c.code)) << child.error();
        // The added 1 allows for a separator, so the message has to hold more than just the code.
        EXPECT_GT(child.error().size(), c.code.size() + 1) << "the system's own text comes first";
    }
}

TEST(SidecarPath, lies_beside_the_running_program_whatever_the_working_directory)
{
    // The program path is taken before the working directory changes, so it can be compared with
    // the result afterwards.
    wchar_t self[32768];
    DWORD length = ::GetModuleFileNameW(nullptr, self, 32768);
    auto before = fs::current_path();
    fs::current_path(fs::temp_directory_path());
    auto path = sidecar_path("nrv-kasa-core");
    fs::current_path(before);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_TRUE(fs::equivalent(path->parent_path(), fs::path(std::wstring(self, length)).parent_path()));
    // On Windows, sidecar_path adds the .exe extension to the given name.
    EXPECT_EQ(path->filename(), "nrv-kasa-core.exe");
}
