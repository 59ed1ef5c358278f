// stop_core on Windows, with the child-process probe as the held core.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "common/windows_text.h"
#include "core_process.h"
#include "windows_test_support.h"

namespace fs = std::filesystem;
using namespace saklavar;

TEST(CoreProcess, stop_terminates_the_held_core_once_with_exit_code_1_and_a_second_stop_finds_the_slot_empty)
{
    auto probe = shell::sidecar_path("saklavar_child_probe");
    ASSERT_TRUE(probe.ok()) << probe.error();
    auto dir = fs::temp_directory_path() / ("saklavar-core-stop-" + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(dir);
    // The probe gets the temp folder through PROBE_DIR. The folder is created before the spawn and
    // removed after the checks.
    auto child = shell::Command(*probe).env("PROBE_DIR", utf8_from_wide(dir.wstring())).env("PROBE_MODE", "record").spawn();
    ASSERT_TRUE(child.ok()) << child.error();
    // The watch is built from the pid while child still holds the handle, so the process can still
    // be observed after stop_core empties the slot.
    test::ProcessWatch process(static_cast<DWORD>(child->pid()));
    ASSERT_TRUE(process.opened());

    CoreProcess core;
    core.slot = std::move(child).value();
    stop_core(core);
    EXPECT_FALSE(core.slot.has_value());
    // ended() is checked right after stop_core returns, so the test fails if the probe is still
    // running at that point.
    EXPECT_TRUE(process.ended()) << "the core is gone when stop_core returns";
    // The exit code 1 ties the probe's end to stop_core's termination rather than to the probe
    // exiting on its own.
    EXPECT_EQ(process.exit_code(), 1u);
    stop_core(core);
    EXPECT_FALSE(core.slot.has_value());
    test::remove_folder(dir);
}

TEST(CoreProcess, stop_on_a_never_started_core_does_nothing)
{
    CoreProcess core;
    stop_core(core);
    EXPECT_FALSE(core.slot.has_value());
}
