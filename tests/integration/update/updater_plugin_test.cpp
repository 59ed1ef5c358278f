#include <gtest/gtest.h>

#include <atomic>

#include "test_support.h"
#include "update/curl_http_client.h"
#include "update/pending_update.h"
#include "update/updater_plugin.h"

namespace saklavar::update {
namespace {

using namespace testing;
using nlohmann::json;

class UpdaterPluginOverHttps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        peer_ = new HttpsPeer();
        keys_ = new MinisignKeys(peer_->dir.path(), "maker");
        stranger_ = new MinisignKeys(peer_->dir.path(), "stranger");
    }
    static void TearDownTestSuite()
    {
        delete stranger_;
        delete keys_;
        delete peer_;
    }

    void SetUp() override { fs::create_directories(temp_.path()); }

    // Serves `package` signed by `signer` at /package and a manifest offering it at /latest.json.
    void publish(const std::string& package_bytes, const MinisignKeys& signer, const char* version = "v1.2.0")
    {
        auto file = peer_->dir.path() / "package.bin";
        write_file(file, package_bytes);
        json manifest = {{"version", version},
                         {"notes", "Düzeltmeler"},
                         {"pub_date", "2026-12-01T08:00:00Z"},
                         {"platforms",
                          {{std::string(kOsWord) + "-" + std::string(kArchWord),
                            {{"url", peer_->server.url("/package")}, {"signature", signer.sign_base64(file)}}}}}};
        peer_->server.set_routes({{"/latest.json", {{"body", manifest.dump()}}},
                             {"/package", {{"body_file", file.string()}, {"block", 8192}}}});
    }

    json section(json extra = json::object()) const
    {
        json s = {{"active", true}, {"dialog", true}, {"endpoints", {peer_->server.url("/latest.json")}},
                  {"pubkey", keys_->pubkey_base64()}};
        for (auto& [k, v] : extra.items())
            s[k] = v;
        return s;
    }

    UpdaterEnvironment environment(bool with_launcher)
    {
        UpdaterEnvironment env;
        env.http = std::make_shared<CurlHttpClient>(peer_->ca.cert());
        env.temp_directory = [this] { return temp_.path(); };
        env.system_root = [] { return std::optional<std::string>("C:\\Windows"); };
        env.platform = PlatformWords{kOsWord, kArchWord, "unknown"};
        if (with_launcher) {
            env.installer_launch_supported = [] { return Result<void>(); };
            env.launch_installer_and_exit = [this](const InstallerCommand& command) {
                launched_.push_back(command);
                cleanups_at_launch_ = host_ ? host_->cleanups : -1;
                return Result<void>();
            };
        } else {
            auto system = UpdaterEnvironment::system();
            env.installer_launch_supported = system.installer_launch_supported;
            env.launch_installer_and_exit = system.launch_installer_and_exit;
        }
        return env;
    }

    Result<nlohmann::ordered_json> call(shell::Plugin& plugin, const std::string& command, json args)
    {
        shell::Invocation invocation;
        invocation.command = command;
        invocation.args = std::move(args);
        invocation.window_label = "main";
        invocation.webview_label = "main";
        invocation.resources = &table_;
        invocation.send_to_channel = [this](std::uint32_t channel, const json& message) {
            events_.emplace_back(channel, message);
        };
        return plugin.invoke_ordered(*host_, invocation);
    }

    std::unique_ptr<shell::Plugin> started_plugin(bool with_launcher, json extra = json::object(),
                                                  std::vector<std::string> arguments = {})
    {
        owned_host_ = std::make_unique<FakeHost>(section(extra), std::move(arguments));
        host_ = owned_host_.get();
        host_->table = &table_;
        auto plugin = make_updater_plugin(environment(with_launcher));
        auto started = plugin->initialise(*host_);
        EXPECT_TRUE(started.ok()) << started.error();
        return plugin;
    }

    std::vector<std::string> event_names() const
    {
        std::vector<std::string> names;
        for (const auto& [channel, message] : events_) {
            EXPECT_EQ(channel, 7u);
            names.push_back(message["event"]);
        }
        return names;
    }

    static inline HttpsPeer* peer_ = nullptr;
    static inline MinisignKeys* keys_ = nullptr;
    static inline MinisignKeys* stranger_ = nullptr;

    TempDir temp_;
    shell::ResourceTable table_;
    std::unique_ptr<FakeHost> owned_host_;
    FakeHost* host_ = nullptr;
    std::vector<std::pair<std::uint32_t, json>> events_;
    std::vector<InstallerCommand> launched_;
    int cleanups_at_launch_ = -1;
};

TEST_F(UpdaterPluginOverHttps, offers_its_four_commands)
{
    auto plugin = make_updater_plugin(environment(false));
    EXPECT_EQ(plugin->name(), "updater");
    EXPECT_EQ(plugin->commands(), (std::vector<std::string>{"check", "download", "install", "download_and_install"}));
}

TEST_F(UpdaterPluginOverHttps, fails_the_start_on_a_faulty_section_naming_it)
{
    struct Case {
        json section;
        const char* reason;
    } cases[] = {
        {{{"endpoints", {"https://u.example/latest.json"}}}, "missing field `pubkey`"},
        {{{"endpoints", {"http://u.example/latest.json"}}, {"pubkey", "x"}},
         "The configured updater endpoint must use a secure protocol like `https`."},
        {{{"endpoints", {"https://u.example/latest.json"}}, {"pubkey", "x"}, {"windows", {{"installMode", "loud"}}}},
         "unknown `installMode`"},
    };
    for (const auto& c : cases) {
        FakeHost host(c.section);
        auto plugin = make_updater_plugin(environment(false));
        auto started = plugin->initialise(host);
        ASSERT_FALSE(started.ok()) << c.section.dump();
        EXPECT_NE(started.error().find("updater"), std::string::npos) << started.error();
        EXPECT_NE(started.error().find(c.reason), std::string::npos) << started.error();
    }
    FakeHost accepted(json{{"endpoints", {"http://u.example/x"}}, {"pubkey", "x"},
                           {"dangerous-insecure-transport-protocol", true}});
    EXPECT_TRUE(make_updater_plugin(environment(false))->initialise(accepted).ok());
}

TEST_F(UpdaterPluginOverHttps, answers_a_check_with_update_info_in_order)
{
    publish("MZ-installer", *keys_);
    auto plugin = started_plugin(false);
    auto info = call(*plugin, "check", json::object());
    ASSERT_TRUE(info.ok()) << info.error();
    auto rid = (*info)["rid"].get<std::uint32_t>();
    auto raw = (*info)["rawJson"].dump();
    EXPECT_EQ(info->dump(), R"({"rid":)" + std::to_string(rid)
                                + R"(,"currentVersion":"1.0.0","version":"1.2.0","date":"2026-12-01T08:00:00Z",)"
                                + R"("body":"Düzeltmeler","rawJson":)" + raw + "}");
    EXPECT_TRUE(raw.find(R"("version":"v1.2.0")") != std::string::npos);
    EXPECT_TRUE(table_.get<PendingUpdate>(rid).ok());

    publish("MZ-installer", *keys_, "1.0.0");
    auto none = call(*plugin, "check", json::object());
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->is_null());

    auto bad_args = call(*plugin, "check", json{{"timeout", "soon"}});
    ASSERT_FALSE(bad_args.ok());
    EXPECT_NE(bad_args.error().find("timeout"), std::string::npos);
}

TEST_F(UpdaterPluginOverHttps, downloads_verifies_and_keeps_the_package)
{
    std::string package = "MZ" + std::string(40000, 'x');
    publish(package, *keys_);
    auto plugin = started_plugin(false);
    auto rid = call(*plugin, "check", json::object())->at("rid");
    auto bytes_rid = call(*plugin, "download", json{{"rid", rid}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(bytes_rid.ok()) << bytes_rid.error();
    auto names = event_names();
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names.front(), "Started");
    EXPECT_EQ(events_.front().second["data"]["contentLength"], package.size());
    EXPECT_EQ(names.back(), "Finished");
    auto stored = table_.get<DownloadedPackage>(bytes_rid->get<std::uint32_t>());
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(std::string((*stored)->bytes.begin(), (*stored)->bytes.end()), package);
    EXPECT_TRUE(fs::is_empty(temp_.path()));
}

TEST_F(UpdaterPluginOverHttps, refuses_a_package_signed_by_another_key_after_finishing_the_download)
{
    publish("MZ-installer", *stranger_);
    auto plugin = started_plugin(true);
    auto rid = call(*plugin, "check", json::object())->at("rid");
    for (const char* command : {"download", "download_and_install"}) {
        events_.clear();
        auto result = call(*plugin, command, json{{"rid", rid}, {"onEvent", "__CHANNEL__:7"}});
        ASSERT_FALSE(result.ok()) << command;
        EXPECT_EQ(result.error(), "The signature was created with a different key than the one provided");
        EXPECT_EQ(event_names().back(), "Finished") << command;
    }
    EXPECT_TRUE(fs::is_empty(temp_.path()));
    EXPECT_TRUE(launched_.empty());
}

TEST_F(UpdaterPluginOverHttps, refuses_missing_and_mismatched_handles)
{
    publish("MZ-installer", *keys_);
    auto plugin = started_plugin(true);
    auto rid = call(*plugin, "check", json::object())->at("rid").get<std::uint32_t>();
    auto missing = call(*plugin, "download", json{{"rid", 99}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), shell::ResourceTable::missing_resource_message(99));
    auto swapped = call(*plugin, "install", json{{"updateRid", rid}, {"bytesRid", rid}});
    ASSERT_FALSE(swapped.ok());
    EXPECT_EQ(swapped.error(), shell::ResourceTable::missing_resource_message(rid));
    auto no_channel = call(*plugin, "download", json{{"rid", rid}});
    ASSERT_FALSE(no_channel.ok());
    EXPECT_NE(no_channel.error().find("onEvent"), std::string::npos);
}

TEST_F(UpdaterPluginOverHttps, hands_an_nsis_installer_to_the_shell_with_the_program_arguments)
{
    std::string package = "MZ" + std::string(1000, '\x01');
    publish(package, *keys_);
    auto plugin = started_plugin(true, json{{"windows", {{"installerArgs", {"/D=C:\\N S"}}}}}, {"C:/x y", "--tray"});
    auto rid = call(*plugin, "check", json::object())->at("rid");
    auto result = call(*plugin, "download_and_install", json{{"rid", rid}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(launched_.size(), 1u);
    fs::path installer = launched_[0].program;
    EXPECT_EQ(installer.filename(), "Nirvel Saklavar-1.2.0-installer.exe");
    EXPECT_EQ(installer.parent_path().parent_path(), temp_.path());
    EXPECT_EQ(installer.parent_path().filename().string().substr(0, 30), "Nirvel Saklavar-1.2.0-updater-");
    EXPECT_EQ(read_file(installer), package);
    EXPECT_EQ(launched_[0].parameters, "/P /R /UPDATE /ARGS \"C:/x y\" --tray /D=C:\\N S");
    EXPECT_EQ(cleanups_at_launch_, 1) << "the pre-exit clean-up runs before the installer starts";
}

TEST_F(UpdaterPluginOverHttps, installs_an_msi_from_a_zip_through_msiexec)
{
    auto zip_path = peer_->dir.path() / "package.zip";
    ASSERT_EQ(run({"/usr/bin/python3", MAKE_ZIP_SCRIPT, zip_path.string(), "readme.txt=hi",
                   "Nirvel Saklavar_1.2.0_x64_tr-TR.msi=msi-bytes"}),
              0);
    publish(read_file(zip_path), *keys_);
    auto plugin = started_plugin(true, json{{"windows", {{"install-mode", "quiet"}}}});
    auto rid = call(*plugin, "check", json::object())->at("rid");
    auto bytes_rid = call(*plugin, "download", json{{"rid", rid}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(bytes_rid.ok()) << bytes_rid.error();
    auto result = call(*plugin, "install", json{{"updateRid", rid}, {"bytesRid", *bytes_rid}});
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(launched_.size(), 1u);
    EXPECT_EQ(launched_[0].program, "C:\\Windows\\System32\\msiexec.exe");
    auto folder = fs::directory_iterator(temp_.path())->path();
    auto msi = folder / "Nirvel Saklavar_1.2.0_x64_tr-TR.msi";
    EXPECT_EQ(read_file(msi), "msi-bytes");
    EXPECT_EQ(launched_[0].parameters,
              "/i \"" + msi.string() + "\" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
}

TEST_F(UpdaterPluginOverHttps, refuses_to_install_on_a_platform_without_the_installers)
{
    publish("MZ-installer", *keys_);
    auto plugin = started_plugin(false);
    auto rid = call(*plugin, "check", json::object())->at("rid");
    auto bytes_rid = call(*plugin, "download", json{{"rid", rid}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(bytes_rid.ok()) << bytes_rid.error();
    auto result = call(*plugin, "install", json{{"updateRid", rid}, {"bytesRid", *bytes_rid}});
#ifdef _WIN32
    GTEST_SKIP() << "installs for real on Windows";
#else
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("Windows installers"), std::string::npos) << result.error();
    EXPECT_TRUE(fs::is_empty(temp_.path()));
    EXPECT_EQ(host_->cleanups, 0);
    EXPECT_TRUE(table_.get<PendingUpdate>(rid.get<std::uint32_t>()).ok());
#endif
}

TEST_F(UpdaterPluginOverHttps, refuses_a_package_of_unknown_kind)
{
    publish("#!/bin/sh\necho not an installer\n", *keys_);
    auto plugin = started_plugin(true);
    auto rid = call(*plugin, "check", json::object())->at("rid");
    auto result = call(*plugin, "download_and_install", json{{"rid", rid}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "invalid updater binary format");
    EXPECT_TRUE(fs::is_empty(temp_.path()));
    EXPECT_TRUE(launched_.empty());
}

} // namespace
} // namespace saklavar::update
