/*
 * Tests spawning a child with Command and handling the child it returns on POSIX, using small
 * /bin/sh scripts as the children. Each test gets its own temporary folder, and each script
 * reports back by writing files beside itself, which the test polls for. Whether a process still
 * exists is judged from its /proc entry, so these tests depend on a /proc filesystem. The cases
 * cover environment inheritance, stdin staying open for as long as the handle lives, killing and
 * reaping, draining of output, spawn errors, and sidecar_path.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/child_process.h"

namespace fs = std::filesystem;
using namespace saklavar::shell;
using namespace std::chrono_literals;

namespace {

// A shell script as the child, written to a private folder.
class ChildProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Putting the pid and the test name in the folder name keeps concurrent runs and separate
        // tests from sharing files.
        dir_ = fs::temp_directory_path() / ("saklavar-child-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path script(const std::string& body)
    {
        auto path = dir_ / "child.sh";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        // Without owner execute permission the spawn would fail, as the not-executable case shows.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    std::string read(const std::string& name)
    {
        std::ifstream file(dir_ / name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    bool wait_for_file(const std::string& name, std::chrono::milliseconds limit = 5000ms)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            // A non-empty file is also required, because shell redirection creates the file before
            // echo writes into it, so the file alone does not mean the line is there.
            if (fs::exists(dir_ / name) && !read(name).empty())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    fs::path dir_;
};

// A zombie keeps its /proc entry until it is reaped, so a missing entry means the child has both
// ended and been reaped.
bool process_exists(int pid) { return fs::exists("/proc/" + std::to_string(pid)); }

} // namespace

TEST_F(ChildProcessTest, spawn_adds_the_variable_to_the_inherited_environment_and_passes_no_arguments)
{
    ::setenv("SAKLAVAR_TEST_INHERITED", "kept", 1);
    ::setenv("NRV_AGENT_PORT", "1", 1);
    // The script prints $# first, so the leading "0" in the expected line shows that no arguments
    // were passed. The value "8791" replaces the parent's "1".
    auto child = Command(script("echo \"$# $SAKLAVAR_TEST_INHERITED $NRV_AGENT_PORT\" > \"$(dirname \"$0\")/env.txt\"; sleep 30"))
                     .env("NRV_AGENT_PORT", "8791")
                     .spawn();
    ::unsetenv("NRV_AGENT_PORT");
    ASSERT_TRUE(child.ok()) << child.error();
    ASSERT_TRUE(wait_for_file("env.txt"));
    EXPECT_EQ(read("env.txt"), "0 kept 8791\n");
    EXPECT_TRUE(child->kill().ok());
}

TEST_F(ChildProcessTest, stdin_stays_open_until_the_handle_is_released)
{
    auto child = Command(script("cd \"$(dirname \"$0\")\"; echo started > started.txt; cat > /dev/null; echo eof > eof.txt; sleep 30"))
                     .spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    ASSERT_TRUE(wait_for_file("started.txt"));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(fs::exists(dir_ / "eof.txt")) << "nothing may close or write the child's stdin while it is held";
    int pid = child->pid();
    {
        // Moving the value into a local scope destroys the handle at the closing brace, which is
        // what closes the child's stdin. The child is killed by pid afterwards because the handle
        // is gone.
        auto released = std::move(child).value();
    }
    EXPECT_TRUE(wait_for_file("eof.txt")) << "releasing the handle closes stdin";
    ::kill(pid, SIGKILL);
}

TEST_F(ChildProcessTest, kill_ends_and_reaps_the_child)
{
    auto child = Command(script("sleep 30")).spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    int pid = child->pid();
    ASSERT_TRUE(process_exists(pid));
    EXPECT_TRUE(child->kill().ok());
    // Checked right after kill returns, so kill has to reap the child before it returns, not just
    // send the signal.
    EXPECT_FALSE(process_exists(pid)) << "no zombie may stay behind";
    EXPECT_TRUE(child->kill().ok()) << "a second kill is harmless";
}

TEST_F(ChildProcessTest, a_child_that_ended_by_itself_is_reaped_and_kill_still_succeeds)
{
    auto child = Command(script("exit 3")).spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    int pid = child->pid();
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (process_exists(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(process_exists(pid));
    // The child exited with code 3 and was reaped without a kill, so kill on a child that is
    // already gone must still report success.
    EXPECT_TRUE(child->kill().ok());
}

TEST_F(ChildProcessTest, output_is_drained_so_a_loud_child_never_blocks)
{
    // 8000000 bytes on each stream is far more than a pipe buffer holds. If the output were not
    // read, head would block and done.txt would never appear.
    auto child = Command(script("cd \"$(dirname \"$0\")\"; head -c 8000000 /dev/zero; head -c 8000000 /dev/zero >&2; echo done > done.txt; sleep 30"))
                     .spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    EXPECT_TRUE(wait_for_file("done.txt", 20000ms));
    EXPECT_TRUE(child->kill().ok());
}

TEST_F(ChildProcessTest, a_missing_program_fails_with_the_operating_system_message)
{
    auto child = Command(dir_ / "absent").spawn();
    ASSERT_FALSE(child.ok());
    // The error is the system's text followed by the errno number, in the form "(os error N)".
    EXPECT_EQ(child.error(), "No such file or directory (os error 2)");
}

TEST_F(ChildProcessTest, a_file_that_cannot_be_run_fails)
{
    auto path = dir_ / "not-executable";
    std::ofstream(path) << "data";
    auto child = Command(path).spawn();
    ASSERT_FALSE(child.ok());
    EXPECT_EQ(child.error(), "Permission denied (os error 13)");
}

TEST(SidecarPath, lies_beside_the_running_program_whatever_the_working_directory)
{
    auto before = fs::current_path();
    // Moving to "/" shows that the result does not depend on the working directory. The directory
    // is restored before any assertion so that a failure cannot leave it changed.
    fs::current_path("/");
    auto path = sidecar_path("nrv-kasa-core");
    fs::current_path(before);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(path->parent_path(), fs::canonical("/proc/self/exe").parent_path());
    EXPECT_EQ(path->filename(), "nrv-kasa-core");
}
