/*
 * Runs the autostart plugin through its string commands against a minimal host that supplies only
 * a product name and an identifier. The fixture keeps every write away from the real user
 * settings. Outside Windows, XDG_CONFIG_HOME is pointed at a fresh temporary folder; on Windows,
 * ScratchRegistry redirects HKEY_CURRENT_USER. Each test builds its own plugin and calls
 * initialise before any command that is meant to work. It then checks that enable, is_enabled and
 * disable agree with one another and with what lands on disk.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "launch_at_login/launch_at_login.h"
#include "launch_at_login/launch_at_login_plugin.h"
#include "scratch_registry.h"

using namespace saklavar;
namespace fs = std::filesystem;

namespace {

class TestHost final : public shell::PluginHost {
public:
    TestHost()
    {
        config_.product_name = "Nirvel Saklavar";
        // The identifier names the desktop file checked below, com.example.plugin-test.desktop;
        // the product name fills its Name= line.
        config_.identifier = "com.example.plugin-test";
    }
    const config::AppConfig& config() const override { return config_; }
    std::vector<std::string> process_arguments() const override { return {}; }
    void cleanup_before_exit() override {}

private:
    config::AppConfig config_;
};

// Sends a command with no other invocation fields set and returns the plugin's result unchanged.
Result<nlohmann::json> call(shell::Plugin& plugin, shell::PluginHost& host, const std::string& command)
{
    shell::Invocation invocation;
    invocation.command = command;
    return plugin.invoke(host, invocation);
}

// Keeps whatever the facility writes inside a scratch configuration folder.
class LaunchAtLoginPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef _WIN32
        std::string pattern = (fs::temp_directory_path() / "autostart-plugin-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's path.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
#else
        ASSERT_TRUE(scratch_.ok());
        // The Run key has to exist first: the registry tests show that is_enabled and enable fail
        // without it.
        ASSERT_TRUE(ScratchRegistry::create_key(ScratchRegistry::kRunKey));
#endif
    }
    void TearDown() override
    {
        // root_ stays empty on Windows, so nothing is removed there.
        if (!root_.empty())
            fs::remove_all(root_);
    }

    fs::path root_;
#ifdef _WIN32
    ScratchRegistry scratch_;
#endif
    TestHost host_;
};

} // namespace

TEST_F(LaunchAtLoginPlugin, offers_enable_disable_and_is_enabled_under_autostart)
{
    auto plugin = make_launch_at_login_plugin();
    EXPECT_EQ(plugin->name(), "autostart");
    EXPECT_EQ(plugin->commands(), (std::vector<std::string>{"enable", "disable", "is_enabled"}));
}

TEST_F(LaunchAtLoginPlugin, registers_this_executable_and_round_trips_through_its_commands)
{
    auto plugin = make_launch_at_login_plugin();
    ASSERT_TRUE(plugin->initialise(host_).ok());

    EXPECT_EQ(call(*plugin, host_, "is_enabled").value(), false);
    EXPECT_EQ(call(*plugin, host_, "enable").value(), nullptr);
    EXPECT_EQ(call(*plugin, host_, "is_enabled").value(), true);
#ifndef _WIN32
    auto entry = root_ / "autostart" / "com.example.plugin-test.desktop";
    std::ifstream in(entry);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto self = fs::canonical("/proc/self/exe").string();
    EXPECT_NE(text.find("Name=Nirvel Saklavar\n"), std::string::npos) << text;
    // With no arguments, the Exec line is just the quoted canonical path of this test binary, as
    // resolved from /proc/self/exe.
    EXPECT_NE(text.find("Exec=\"" + self + "\"\n"), std::string::npos) << text;
#endif
    EXPECT_EQ(call(*plugin, host_, "disable").value(), nullptr);
    EXPECT_EQ(call(*plugin, host_, "is_enabled").value(), false);
    // A second disable fails because no entry is left to remove.
    EXPECT_FALSE(call(*plugin, host_, "disable").ok());
}

TEST_F(LaunchAtLoginPlugin, the_running_executable_path_is_absolute_and_exists)
{
    auto path = launch_at_login::current_executable_path();
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_TRUE(fs::path(path.value()).is_absolute());
    EXPECT_TRUE(fs::exists(path.value()));
}

TEST_F(LaunchAtLoginPlugin, fails_the_start_when_the_executable_path_cannot_be_told)
{
    // The injected path function fails, so initialise must pass its message through unchanged and
    // leave the plugin unable to act.
    auto plugin = launch_at_login::make_launch_at_login_plugin(
        []() -> Result<std::string> { return make_error("no executable path"); });
    auto started = plugin->initialise(host_);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "no executable path");
    EXPECT_FALSE(call(*plugin, host_, "enable").ok()) << "a facility that did not start must not act";
}

TEST_F(LaunchAtLoginPlugin, rejects_commands_it_does_not_have)
{
    auto plugin = make_launch_at_login_plugin();
    ASSERT_TRUE(plugin->initialise(host_).ok());
    // Matching is exact: an empty name, a different case, an unknown word and a trailing space are
    // all refused, each with an error that names the plugin.
    for (const char* command : {"", "Enable", "set", "is_enabled "}) {
        auto result = call(*plugin, host_, command);
        ASSERT_FALSE(result.ok()) << command;
        EXPECT_NE(result.error().find("autostart"), std::string::npos) << result.error();
    }
}
