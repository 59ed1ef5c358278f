/*
 * Checks parse_update_settings, which turns the updater's JSON section into settings or an error
 * message. Most tests build their input with section(), which starts from a valid pubkey and one
 * https endpoint and lets a test add or overwrite keys. Each test then checks either the parsed
 * fields or the failure text. Together they pin the defaults, acceptance of both camelCase and
 * hyphenated spellings, the https rule for endpoints, and which inputs are refused.
 */
#include <gtest/gtest.h>

#include "update/update_settings.h"

namespace saklavar::update {
namespace {

using nlohmann::json;

// Used only as an opaque pubkey value; the tests check that it comes back unchanged, never what it
// holds.
constexpr const char* kKey = "dW50cnVzdGVkIGNvbW1lbnQ=";

// Returns a minimal accepted section with extra merged on top; a key in extra replaces the default
// one, so passing endpoints swaps out the https URL.
json section(json extra)
{
    json s = {{"pubkey", kKey}, {"endpoints", {"https://updates.example/latest.json"}}};
    for (auto& [k, value] : extra.items())
        s[k] = value;
    return s;
}

TEST(UpdateSettings, reads_the_shipped_section_with_its_defaults)
{
    // Among the keys the parser reads, only endpoints and pubkey are set, so every other field
    // must come out at its default.
    json shipped = {{"active", true}, {"dialog", true},
                    {"endpoints", {"https://updates.example/indir/saklavar/latest.json"}}, {"pubkey", kKey}};
    auto settings = parse_update_settings(shipped);
    ASSERT_TRUE(settings.ok()) << settings.error();
    EXPECT_EQ(settings->endpoints, std::vector<std::string>{"https://updates.example/indir/saklavar/latest.json"});
    EXPECT_EQ(settings->pubkey, kKey);
    EXPECT_EQ(settings->install_mode, InstallMode::Passive);
    EXPECT_TRUE(settings->installer_args.empty());
    EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
    EXPECT_FALSE(settings->dangerous_accept_invalid_certs);
    EXPECT_FALSE(settings->dangerous_accept_invalid_hostnames);
    // The default cap is 512 MiB, that is 536870912 bytes.
    EXPECT_EQ(settings->max_package_size, 512u * 1024 * 1024);
}

TEST(UpdateSettings, reads_the_package_size_cap_under_either_name)
{
    for (const char* name : {"maxPackageSize", "max-package-size"}) {
        auto settings = parse_update_settings(section({{name, 1048576}}));
        ASSERT_TRUE(settings.ok()) << name << ": " << settings.error();
        EXPECT_EQ(settings->max_package_size, 1048576u) << name;
    }
    // Zero, a negative number, a fraction and a string with units each fail, all with the same
    // message fragment.
    for (const json& bad : {json(0), json(-1), json(1.5), json("512MiB")}) {
        auto refused = parse_update_settings(section({{"maxPackageSize", bad}}));
        ASSERT_FALSE(refused.ok()) << bad.dump();
        EXPECT_NE(refused.error().find("positive whole number of bytes"), std::string::npos) << refused.error();
    }
}

TEST(UpdateSettings, accepts_both_spellings_of_each_key)
{
    // Each row pairs the extra keys with the expected mode, installer arguments and two flags; the
    // last row shows that an empty windows object leaves the defaults.
    struct Case {
        json extra;
        InstallMode mode;
        std::vector<std::string> args;
        bool certs;
        bool hostnames;
    } cases[] = {
        {{{"windows", {{"installMode", "quiet"}, {"installerArgs", {"/D=x"}}}}}, InstallMode::Quiet, {"/D=x"}, false, false},
        {{{"windows", {{"install-mode", "basicUi"}, {"installer-args", {"a", "b"}}}}}, InstallMode::BasicUi, {"a", "b"}, false, false},
        {{{"dangerousAcceptInvalidCerts", true}, {"dangerous-accept-invalid-hostnames", true}}, InstallMode::Passive, {}, true, true},
        {{{"dangerous-accept-invalid-certs", true}, {"dangerousAcceptInvalidHostnames", false}}, InstallMode::Passive, {}, true, false},
        {{{"windows", json::object()}}, InstallMode::Passive, {}, false, false},
    };
    for (const auto& c : cases) {
        auto settings = parse_update_settings(section(c.extra));
        ASSERT_TRUE(settings.ok()) << c.extra.dump() << ": " << settings.error();
        EXPECT_EQ(settings->install_mode, c.mode) << c.extra.dump();
        EXPECT_EQ(settings->installer_args, c.args) << c.extra.dump();
        EXPECT_EQ(settings->dangerous_accept_invalid_certs, c.certs) << c.extra.dump();
        EXPECT_EQ(settings->dangerous_accept_invalid_hostnames, c.hostnames) << c.extra.dump();
    }
}

TEST(UpdateSettings, requires_https_endpoints_unless_insecure_transport_is_allowed)
{
    json http = {"http://updates.example/latest.json"};
    // With neither spelling of the insecure-transport flag set, an http endpoint is refused with
    // this exact message.
    auto refused = parse_update_settings(section({{"endpoints", http}}));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The configured updater endpoint must use a secure protocol like `https`.");

    for (const char* name : {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"}) {
        auto allowed = parse_update_settings(section({{"endpoints", http}, {name, true}}));
        ASSERT_TRUE(allowed.ok()) << name << ": " << allowed.error();
        EXPECT_TRUE(allowed->dangerous_insecure_transport_protocol);
    }
}

TEST(UpdateSettings, fails_on_a_missing_key_a_wrong_type_or_a_bad_url)
{
    // With no pubkey at all, the error has to name the missing key.
    json without_key = {{"endpoints", {"https://updates.example/x"}}};
    auto missing = parse_update_settings(without_key);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("pubkey"), std::string::npos);

    // One fault per row: wrong types, a string where an array is needed, a non-URL or relative
    // endpoint, an unknown install mode, and the same key in both spellings at once even though
    // each alone is valid.
    const json faulty[] = {
        {{"pubkey", 5}},
        {{"endpoints", "https://updates.example/x"}},
        {{"endpoints", {5}}},
        {{"endpoints", {"not a url"}}},
        {{"endpoints", {"/relative/latest.json"}}},
        {{"windows", "passive"}},
        {{"windows", {{"installMode", "silent"}}}},
        {{"windows", {{"installMode", 1}}}},
        {{"windows", {{"installerArgs", "/S"}}}},
        {{"windows", {{"installMode", "quiet"}, {"install-mode", "passive"}}}},
        {{"dangerousAcceptInvalidCerts", "yes"}},
        {{"dangerous-insecure-transport-protocol", 1}},
    };
    for (const auto& extra : faulty)
        EXPECT_FALSE(parse_update_settings(section(extra)).ok()) << extra.dump();
    // A root that is not an object is refused too.
    EXPECT_FALSE(parse_update_settings(json::array()).ok());
}

TEST(UpdateSettings, ignores_keys_it_does_not_know)
{
    auto settings = parse_update_settings(section({{"active", true}, {"dialog", true}, {"somethingElse", {1, 2}}}));
    EXPECT_TRUE(settings.ok());
}

TEST(UpdateSettings, allows_no_endpoints_at_start)
{
    // Built without section(), so there is no endpoints key at all; parsing still succeeds with an
    // empty list.
    auto settings = parse_update_settings(json{{"pubkey", kKey}});
    ASSERT_TRUE(settings.ok());
    EXPECT_TRUE(settings->endpoints.empty());
}

} // namespace
} // namespace saklavar::update
