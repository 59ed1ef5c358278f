/*
 * Tests how CommandBridge dispatches calls. A call without the bridge's invoke key is dropped and
 * gets no answer. The bare command core_health goes to the app's command handler, and only for the
 * local origin. A name of the form "plugin:namespace|command" needs a grant that matches it before
 * the bridge looks for the facility, and a name that nothing answers gets "not found". Further
 * tests cover parsing a raw call, origin_of, and whether the permission catalogue matches the
 * facilities that are registered.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>

#include "launch_at_login/launch_at_login_plugin.h"
#include "shell/backend.h"
#include "shell/child_process_plugin.h"
#include "shell/command_bridge.h"
#include "shell/permission_catalogue.h"

namespace fs = std::filesystem;
using namespace saklavar;
using namespace saklavar::shell;

namespace {

// A facility that records whether it was reached.
class ProbePlugin final : public Plugin {
public:
    // Keeps a reference to the fixture's counter, so the counter must outlive the plugin.
    explicit ProbePlugin(int& calls) : calls_(calls) {}
    std::string_view name() const override { return "probe"; }
    std::vector<std::string> commands() const override { return {"ping"}; }
    Result<void> initialise(PluginHost&) override { return {}; }
    Result<nlohmann::json> invoke(PluginHost&, const Invocation& call) override
    {
        ++calls_;
        // Returns the call's arguments under "pong", so a reached call can be seen in its result.
        return nlohmann::json{{"pong", call.args}};
    }

private:
    int& calls_;
};

class CommandBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef _WIN32
        // Where a wrongly admitted enable would write its autostart entry.
        home_ = fs::temp_directory_path() / ("saklavar-bridge-" + std::to_string(::getpid()));
        fs::create_directories(home_);
        ::setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
#endif
        inner_.plugins.push_back(make_child_process_plugin());
        inner_.plugins.push_back(make_launch_at_login_plugin());
        inner_.plugins.push_back(std::make_unique<ProbePlugin>(probe_calls_));
        // Returns nullopt for every command except core_health, and own_calls_ counts only the
        // calls it takes.
        inner_.command_handler = [this](AppHandle&, const Invocation& call) -> std::optional<Result<nlohmann::json>> {
            if (call.command != "core_health")
                return std::nullopt;
            ++own_calls_;
            return Result<nlohmann::json>(nlohmann::json{{"configured", false}});
        };
    }
    void TearDown() override
    {
        if (!home_.empty())
            fs::remove_all(home_);
    }

    // Each call wraps inner_ in a fresh AppHandle and uses the bridge's own key unless a key is
    // given. Dispatch returns nullopt when it drops the call.
    std::optional<Result<nlohmann::ordered_json>> call(const std::string& command, const CallOrigin& caller,
                                                       std::optional<std::string> key = std::nullopt)
    {
        AppHandle app(inner_);
        BridgeCall bridge_call{key.value_or(bridge_.invoke_key()), command, nlohmann::json::object()};
        return bridge_.dispatch(app, bridge_call, caller, Invocation{});
    }

    // Turns a dropped call, a success and an error into strings, so one equality check covers all
    // three.
    static std::string error_of(const std::optional<Result<nlohmann::ordered_json>>& outcome)
    {
        if (!outcome)
            return "<dropped>";
        return outcome->ok() ? "<ok>" : outcome->error();
    }

    fs::path home_;
    detail::AppInner inner_;
    CommandBridge bridge_;
    int probe_calls_ = 0;
    int own_calls_ = 0;
    // The two origins differ in URL and in the last flag, and the tests expect only local_ to run
    // core_health without a grant.
    CallOrigin local_{"main", "main", "nirvel://localhost", true};
    CallOrigin foreign_{"main", "main", "https://example.org", false};
};

} // namespace

TEST_F(CommandBridgeTest, core_health_runs_from_the_local_origin)
{
    auto outcome = call("core_health", local_);
    ASSERT_TRUE(outcome && outcome->ok()) << error_of(outcome);
    EXPECT_EQ(outcome->value().dump(), R"({"configured":false})");
    EXPECT_EQ(own_calls_, 1);
}

TEST_F(CommandBridgeTest, an_unknown_bare_name_is_not_found)
{
    // Names match exactly, so a change of case, an extra suffix or an empty name is not
    // core_health.
    for (const char* name : {"nope", "Core_health", "core_health2", ""})
        EXPECT_EQ(error_of(call(name, local_)), "Command " + std::string(name) + " not found");
}

TEST_F(CommandBridgeTest, every_facility_command_of_the_catalogue_is_refused_by_the_grant_check)
{
    int checked = 0;
    for (const auto& ns : permission_catalogue()) {
        for (const auto& command : ns.commands) {
            auto name = "plugin:" + ns.name + "|" + command;
            EXPECT_EQ(error_of(call(name, local_)), "Command " + name + " not allowed by ACL");
            ++checked;
        }
    }
    // Ties the test to the number of commands in the catalogue, so adding or removing a catalogue
    // command means updating this count.
    EXPECT_EQ(checked, 12);
    // The probe is registered but has no grant, while "missing" and the bare prefix name nothing
    // at all. Getting "not allowed" for all three shows the grant check runs before the facility
    // is looked up.
    for (const char* name : {"plugin:probe|ping", "plugin:missing|thing", "plugin:"})
        EXPECT_EQ(error_of(call(name, local_)), "Command " + std::string(name) + " not allowed by ACL");
    EXPECT_EQ(probe_calls_, 0);
#ifndef _WIN32
    // No autostart folder under the temporary config home shows that the refused enable never ran.
    EXPECT_FALSE(fs::exists(home_ / "autostart")) << "a refused enable must leave no autostart entry";
#endif
}

TEST_F(CommandBridgeTest, a_foreign_origin_needs_a_grant_for_everything)
{
    // From a foreign origin even the bare and unknown names get "not allowed" rather than "not
    // found".
    for (const char* name : {"core_health", "nope", "plugin:autostart|enable"})
        EXPECT_EQ(error_of(call(name, foreign_)), "Command " + std::string(name) + " not allowed by ACL");
    EXPECT_EQ(own_calls_, 0);
}

TEST_F(CommandBridgeTest, a_call_without_the_invoke_key_is_dropped_without_an_answer)
{
    // The cases are an empty key, a wrong key, and the right key without its first character.
    for (std::string key : {std::string(), std::string("wrong"), bridge_.invoke_key().substr(1)})
        EXPECT_FALSE(call("core_health", local_, key).has_value()) << key;
    EXPECT_EQ(own_calls_, 0);
}

TEST_F(CommandBridgeTest, a_granted_facility_command_reaches_its_facility_and_unknown_ones_are_not_found)
{
    // Grants ping to the "main" entry. The grant below uses "*" for pong, a command the probe does
    // not list.
    inner_.grants.allowed["plugin:probe|ping"] = {Grant{true, {}, {"main"}, {}, std::nullopt}};
    inner_.grants.allowed["plugin:probe|pong"] = {Grant{true, {}, {"*"}, {}, std::nullopt}};
    auto outcome = call("plugin:probe|ping", local_);
    ASSERT_TRUE(outcome && outcome->ok()) << error_of(outcome);
    EXPECT_EQ(probe_calls_, 1);
    // Pong passes the grant check but the probe does not answer it, so the result is "not found",
    // not an ACL refusal.
    EXPECT_EQ(error_of(call("plugin:probe|pong", local_)), "Command plugin:probe|pong not found");
}

TEST_F(CommandBridgeTest, invoke_keys_differ_between_bridges_and_are_long)
{
    CommandBridge other;
    EXPECT_NE(other.invoke_key(), bridge_.invoke_key());
    // Expects a key of 64 characters.
    EXPECT_EQ(bridge_.invoke_key().size(), 64u);
    // The script handed to the page must contain the key, or calls sent from the page would be
    // dropped.
    auto script = bridge_.injected_script("handler");
    EXPECT_NE(script.find(bridge_.invoke_key()), std::string::npos);
}

TEST(BridgeCallParsing, accepts_calls_and_rejects_everything_else)
{
    auto call = parse_bridge_call(R"({"key":"k","cmd":"core_health","args":{"x":1}})");
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->command, "core_health");
    EXPECT_EQ(call->args["x"], 1);
    // Rejected texts are empty input, an array, an object with no fields, a key that is not a
    // string, a call with no "cmd", and text that is not JSON.
    for (const char* text : {"", "[]", "{}", R"({"key":1,"cmd":"x"})", R"({"key":"k"})", "not json"})
        EXPECT_FALSE(parse_bridge_call(text).has_value()) << text;
}

TEST(OriginOf, keeps_scheme_host_and_port)
{
    struct Case {
        const char* url;
        const char* origin;
    } cases[] = {
        {"nirvel://localhost/index.html", "nirvel://localhost"},
        {"http://127.0.0.1:8791/health?x=1", "http://127.0.0.1:8791"},
        {"https://example.org", "https://example.org"},
        {"about:blank", "about"},
    };
    // The origin keeps the port but drops the path and the query. A URL without "//", such as
    // about:blank, keeps only its scheme.
    for (const auto& c : cases)
        EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
}

TEST(PermissionCatalogue, publishes_allow_and_deny_per_command_with_hyphens)
{
    const PermissionNamespace* autostart = nullptr;
    for (const auto& ns : permission_catalogue())
        if (ns.name == "autostart")
            autostart = &ns;
    ASSERT_NE(autostart, nullptr);
    std::vector<std::string> names;
    for (const auto& permission : autostart->permissions)
        names.push_back(permission.name);
    // Each command gets an allow entry followed by a deny entry, in the catalogue's command order.
    EXPECT_EQ(names, (std::vector<std::string>{"allow-enable", "deny-enable", "allow-disable", "deny-disable",
                                               "allow-is-enabled", "deny-is-enabled"}));
}

TEST(PermissionCatalogue, matches_the_commands_the_registered_facilities_answer)
{
    std::vector<std::unique_ptr<Plugin>> facilities;
    facilities.push_back(make_child_process_plugin());
    facilities.push_back(make_launch_at_login_plugin());
    for (const auto& facility : facilities) {
        bool found = false;
        for (const auto& ns : permission_catalogue()) {
            if (ns.name == facility->name()) {
                // Comparing the vectors requires the same commands in the same order.
                EXPECT_EQ(ns.commands, facility->commands()) << ns.name;
                found = true;
            }
        }
        EXPECT_TRUE(found) << facility->name();
    }
}
