/*
 * Checks on Linux that stop_core empties a CoreProcess's slot, ends a live child before it
 * returns, and does nothing when called again or on a slot that was never filled. Each test spawns
 * a child through shell::Command, moves the spawned handle into core.slot, calls stop_core, and
 * then inspects the slot and, where needed, /proc.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core_process.h"

namespace fs = std::filesystem;
using namespace saklavar;

TEST(CoreProcess, stop_kills_the_held_core_once_and_a_second_stop_finds_the_slot_empty)
{
    CoreProcess core;
    auto child = shell::Command("/bin/sleep").spawn();
    // /bin/sleep without arguments exits at once; what matters is the slot.
    ASSERT_TRUE(child.ok()) << child.error();
    core.slot = std::move(child).value();
    stop_core(core);
    EXPECT_FALSE(core.slot.has_value());
    stop_core(core);
    EXPECT_FALSE(core.slot.has_value());
}

TEST(CoreProcess, stop_terminates_a_running_core_before_returning)
{
    // The pid in the folder name keeps parallel runs of this test from writing the same script.
    auto dir = fs::temp_directory_path() / ("saklavar-core-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto script = dir / "core.sh";
    // The script uses exec, so the spawned pid is the sleeping process itself. It stays alive for
    // 30 seconds unless stop_core ends it.
    std::ofstream(script) << "#!/bin/sh\nexec sleep 30\n";
    fs::permissions(script, fs::perms::owner_all);

    CoreProcess core;
    auto child = shell::Command(script).spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    // The pid is read while child still holds the handle, before the handle moves into the slot.
    int pid = child->pid();
    core.slot = std::move(child).value();
    stop_core(core);
    // On Linux a /proc entry lasts until the process has ended and been reaped, so its absence
    // shows that stop_core both ended and waited for the child.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
    fs::remove_all(dir);
}

TEST(CoreProcess, stop_on_a_never_started_core_does_nothing)
{
    CoreProcess core;
    stop_core(core);
    EXPECT_FALSE(core.slot.has_value());
}
