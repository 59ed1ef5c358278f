/*
 * Runs the updater plugin through its shell commands over loopback HTTPS, with real minisign keys.
 * The suite builds one HttpsPeer and two key pairs: "maker", whose public key goes into every
 * section, and "stranger". publish signs a package file and serves it together with a manifest.
 * started_plugin makes a FakeHost from a config section and an UpdaterEnvironment, then
 * initialises the plugin; installer launches are either recorded or handed to the system. call
 * wraps a command as an Invocation and records channel events. check returns a PendingUpdate rid,
 * download a DownloadedPackage rid; install takes both, and download_and_install takes the update
 * rid.
 */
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
    // Keys and server live for the whole suite. Their dir also holds package.bin and package.zip,
    // which tests overwrite.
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

    // The temp dir is created for each test and handed to the plugin as its temp directory. That
    // is why tests check it is empty after a failure.
    void SetUp() override { fs::create_directories(temp_.path()); }

    // Serves `package` signed by `signer` as `signed_version` at /package and a
    // manifest offering it as `version` at /latest.json.
    void publish(const std::string& package_bytes, const MinisignKeys& signer, const char* version = "v1.2.0",
                 std::optional<std::string> signed_version = std::nullopt, std::string package_url = "")
    {
        // Every publish writes the same path. A later publish replaces the bytes an earlier
        // manifest's signature was made over.
        auto file = peer_->dir.path() / "package.bin";
        write_file(file, package_bytes);
        std::string manifest_version = version;
        // Without signed_version, the package is signed as the manifest version with leading v's
        // removed. "v1.2.0": find_first_not_of('v') is 1, giving "1.2.0".
        auto signature = signer.sign_release_base64(
            file, signed_version.value_or(manifest_version.substr(manifest_version.find_first_not_of('v'))));
        // The manifest has only a platforms entry keyed "<kOsWord>-<kArchWord>", the same words
        // the environment's platform uses. The package URL defaults to /package on the update
        // server.
        json manifest = {{"version", version},
                         {"notes", "Düzeltmeler"},
                         {"pub_date", "2026-12-01T08:00:00Z"},
                         {"platforms",
                          {{std::string(kOsWord) + "-" + std::string(kArchWord),
                            {{"url", package_url.empty() ? peer_->server.url("/package") : package_url},
                             {"signature", signature}}}}}};
        // set_routes replaces every route. Tests that need more routes read the current ones back
        // from routes-loopback.json after publish and add to them.
        peer_->server.set_routes({{"/latest.json", {{"body", manifest.dump()}}},
                                  {"/package", {{"body_file", file.string()}, {"block", 8192}}}});
    }

    // Base section: active, with dialog, one endpoint at /latest.json, and the maker's public key.
    // Each top-level key in extra replaces the base key whole, so passing "endpoints" swaps the
    // list rather than adding to it.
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
        // A fixed system directory, so the MSI test can expect msiexec at
        // C:\Windows\system32\msiexec.exe.
        env.system_directory = [] { return Result<std::string>("C:\\Windows\\system32"); };
        env.platform = PlatformWords{kOsWord, kArchWord, "unknown"};
        if (with_launcher) {
            env.installer_launch_supported = [] { return Result<void>(); };
            // Records the command instead of exiting. It also stores how many host clean-ups have
            // run at that moment, or -1 with no host, so a test can show clean-up comes before
            // launch.
            env.launch_installer_and_exit = [this](const InstallerCommand& command) {
                launched_.push_back(command);
                cleanups_at_launch_ = host_ ? host_->cleanups : -1;
                return Result<void>();
            };
        } else {
            // Without a recorder the system's own functions are used. On non-Windows hosts the
            // install test expects these to refuse with a "Windows installers" error.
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
        // Every message sent to any channel is kept with its channel id. The "__CHANNEL__:7"
        // argument names channel 7, which event_names requires.
        invocation.send_to_channel = [this](std::uint32_t channel, const json& message) {
            events_.emplace_back(channel, message);
        };
        // invoke_ordered keeps key order, so the check's answer can be compared as exact text.
        return plugin.invoke_ordered(*host_, invocation);
    }

    std::unique_ptr<shell::Plugin> started_plugin(bool with_launcher, json extra = json::object(),
                                                  std::vector<std::string> arguments = {},
                                                  const std::function<void(UpdaterEnvironment&)>& adjust = {})
    {
        // A new host for every plugin; resetting owned_host_ destroys the previous one. host_ is
        // the raw pointer the launcher lambda reads, and it is pointed at the new host at once.
        owned_host_ = std::make_unique<FakeHost>(section(extra), std::move(arguments));
        host_ = owned_host_.get();
        host_->table = &table_;
        auto env = environment(with_launcher);
        // Lets a test change limits before the environment is moved into the plugin; afterwards it
        // can no longer be reached.
        if (adjust)
            adjust(env);
        auto plugin = make_updater_plugin(std::move(env));
        auto started = plugin->initialise(*host_);
        // EXPECT, not ASSERT, because this helper returns a value. A failed start is reported, and
        // the plugin is still returned.
        EXPECT_TRUE(started.ok()) << started.error();
        return plugin;
    }

    // The check's handle, then download_and_install's answer.
    Result<nlohmann::ordered_json> check_and_install(shell::Plugin& plugin, json check_args = json::object(),
                                                     json download_args = json::object())
    {
        auto info = call(plugin, "check", std::move(check_args));
        if (!info.ok())
            return info;
        // A null answer means no update was offered. It is turned into an error so callers handle
        // one Result.
        if (info->is_null())
            return make_error("no update offered");
        // Caller-given download args such as headers are kept; only rid and the event channel are
        // set here.
        download_args["rid"] = info->at("rid");
        download_args["onEvent"] = "__CHANNEL__:7";
        return call(plugin, "download_and_install", download_args);
    }

    void clear_temp()
    {
        // Empties the temp dir but keeps the dir itself, so later fs::is_empty checks still work.
        for (const auto& entry : fs::directory_iterator(temp_.path()))
            fs::remove_all(entry.path());
    }

    std::size_t received_bytes() const
    {
        std::size_t sum = 0;
        for (const auto& [channel, message] : events_)
            if (message["event"] == "Progress")
                sum += message["data"]["chunkLength"].get<std::size_t>();
        return sum;
    }

    std::vector<std::string> event_names() const
    {
        std::vector<std::string> names;
        for (const auto& [channel, message] : events_) {
            // Every event must arrive on the channel passed as onEvent.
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
    // Stays -1 until a launch is recorded.
    int cleanups_at_launch_ = -1;
};

TEST_F(UpdaterPluginOverHttps, offers_its_four_commands)
{
    auto plugin = make_updater_plugin(environment(false));
    EXPECT_EQ(plugin->name(), "updater");
    // The command names must come back in exactly this order.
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
        // The key is read at start: a bad one stops it there, not after a download.
        {{{"endpoints", {"https://u.example/latest.json"}}, {"pubkey", "x"}},
         "`pubkey` is not a minisign public key: the text \"x\" is not standard base64"},
        {{{"endpoints", {"https://u.example/latest.json"}}, {"pubkey", base64("untrusted comment: k\nRWQ=\n")}},
         "`pubkey` is not a minisign public key: Invalid encoding in minisign data"},
    };
    for (const auto& c : cases) {
        FakeHost host(c.section);
        auto plugin = make_updater_plugin(environment(false));
        auto started = plugin->initialise(host);
        ASSERT_FALSE(started.ok()) << c.section.dump();
        EXPECT_NE(started.error().find("updater"), std::string::npos) << started.error();
        EXPECT_NE(started.error().find(c.reason), std::string::npos) << started.error();
    }
    // Plain http is accepted once the section sets dangerous-insecure-transport-protocol. The
    // plain-http test later sets the camelCase form of the same key, and the install test uses
    // install-mode where this table uses installMode.
    FakeHost accepted(json{{"endpoints", {"http://u.example/x"}}, {"pubkey", keys_->pubkey_base64()},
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
    // The answer is compared as text: rid, currentVersion, version, date, body, rawJson, in that
    // order. version has its "v" stripped, while rawJson still holds "v1.2.0", as the next line
    // checks.
    EXPECT_EQ(info->dump(), R"({"rid":)" + std::to_string(rid)
                                + R"(,"currentVersion":"1.0.0","version":"1.2.0","date":"2026-12-01T08:00:00Z",)"
                                + R"("body":"Düzeltmeler","rawJson":)" + raw + "}");
    EXPECT_TRUE(raw.find(R"("version":"v1.2.0")") != std::string::npos);
    // The check also stores a PendingUpdate under the returned rid, which the later commands use.
    EXPECT_TRUE(table_.get<PendingUpdate>(rid).ok());

    // The manifest now offers 1.0.0, equal to the current version, so check answers null.
    publish("MZ-installer", *keys_, "1.0.0");
    auto none = call(*plugin, "check", json::object());
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->is_null());

    // A non-numeric timeout is rejected, and the error names the argument.
    auto bad_args = call(*plugin, "check", json{{"timeout", "soon"}});
    ASSERT_FALSE(bad_args.ok());
    EXPECT_NE(bad_args.error().find("timeout"), std::string::npos);
}

TEST_F(UpdaterPluginOverHttps, downloads_verifies_and_keeps_the_package)
{
    // About 40 KB, so more than one Progress event arrives. The size check below expects Started,
    // at least two Progress events, and Finished, with contentLength equal to the package size.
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
    // download keeps the bytes in memory in a DownloadedPackage and writes nothing to temp.
    EXPECT_TRUE(fs::is_empty(temp_.path()));
}

TEST_F(UpdaterPluginOverHttps, refuses_a_package_signed_by_another_key_after_finishing_the_download)
{
    // Signed by the stranger key. Both commands must read the whole package (the last event is
    // Finished) before the check fails. Nothing is launched and temp stays empty.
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
    // rid 99 was never issued, so it gets the table's missing-resource message.
    auto missing = call(*plugin, "download", json{{"rid", 99}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), shell::ResourceTable::missing_resource_message(99));
    // The update rid holds a PendingUpdate, not a DownloadedPackage. Used as bytesRid it gets the
    // same missing-resource message as an absent rid.
    auto swapped = call(*plugin, "install", json{{"updateRid", rid}, {"bytesRid", rid}});
    ASSERT_FALSE(swapped.ok());
    EXPECT_EQ(swapped.error(), shell::ResourceTable::missing_resource_message(rid));
    // Without onEvent the download is refused, and the error names the argument.
    auto no_channel = call(*plugin, "download", json{{"rid", rid}});
    ASSERT_FALSE(no_channel.ok());
    EXPECT_NE(no_channel.error().find("onEvent"), std::string::npos);
}

TEST_F(UpdaterPluginOverHttps, hands_an_nsis_installer_to_the_shell_with_the_program_arguments)
{
    // A package starting with "MZ" is handled as an installer exe; the shell-script test shows
    // other content is refused.
    std::string package = "MZ" + std::string(1000, '\x01');
    publish(package, *keys_);
    auto plugin = started_plugin(true, json{{"windows", {{"installerArgs", {"/D=C:\\N S"}}}}}, {"C:/x y", "--tray"});
    auto rid = call(*plugin, "check", json::object())->at("rid");
    auto result = call(*plugin, "download_and_install", json{{"rid", rid}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(launched_.size(), 1u);
    // The installer goes into a new folder under temp. The folder's name starts with a fixed
    // prefix plus the version, and the file name carries the version too.
    fs::path installer = launched_[0].program;
    EXPECT_EQ(installer.filename(), "Nirvel Saklavar-1.2.0-installer.exe");
    EXPECT_EQ(installer.parent_path().parent_path(), temp_.path());
    EXPECT_EQ(installer.parent_path().filename().string().substr(0, 30), "Nirvel Saklavar-1.2.0-updater-");
    EXPECT_EQ(read_file(installer), package);
    // The parameters are "/P /R /UPDATE /ARGS", then the program's arguments ("C:/x y" is quoted
    // for its space), then installerArgs from the section.
    EXPECT_EQ(launched_[0].parameters, "/P /R /UPDATE /ARGS \"C:/x y\" --tray /D=C:\\N S");
    EXPECT_EQ(cleanups_at_launch_, 1) << "the pre-exit clean-up runs before the installer starts";
}

TEST_F(UpdaterPluginOverHttps, installs_an_msi_from_a_zip_through_msiexec)
{
    auto zip_path = peer_->dir.path() / "package.zip";
    // A helper script builds a zip holding a readme and an .msi. Install extracts it and launches
    // msiexec on the .msi.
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
    EXPECT_EQ(launched_[0].program, "C:\\Windows\\system32\\msiexec.exe");
    // After install, temp holds only the extraction folder, so its first entry is that folder.
    auto folder = fs::directory_iterator(temp_.path())->path();
    auto msi = folder / "Nirvel Saklavar_1.2.0_x64_tr-TR.msi";
    EXPECT_EQ(read_file(msi), "msi-bytes");
    // /quiet comes from install-mode "quiet". LAUNCHAPPARGS is empty because the host was given no
    // program arguments.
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
    // Without a recorder the real system launcher is used. On Windows this would really install,
    // so the test skips there.
    auto result = call(*plugin, "install", json{{"updateRid", rid}, {"bytesRid", *bytes_rid}});
#ifdef _WIN32
    GTEST_SKIP() << "installs for real on Windows";
#else
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("Windows installers"), std::string::npos) << result.error();
    // A refused install leaves temp empty, runs no host clean-up, and keeps the PendingUpdate, so
    // it can be tried again.
    EXPECT_TRUE(fs::is_empty(temp_.path()));
    EXPECT_EQ(host_->cleanups, 0);
    EXPECT_TRUE(table_.get<PendingUpdate>(rid.get<std::uint32_t>()).ok());
#endif
}

TEST_F(UpdaterPluginOverHttps, refuses_a_package_of_unknown_kind)
{
    // Neither an MZ executable nor a zip, so the format is refused before anything is written or
    // launched.
    publish("#!/bin/sh\necho not an installer\n", *keys_);
    auto plugin = started_plugin(true);
    auto rid = call(*plugin, "check", json::object())->at("rid");
    auto result = call(*plugin, "download_and_install", json{{"rid", rid}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "invalid updater binary format");
    EXPECT_TRUE(fs::is_empty(temp_.path()));
    EXPECT_TRUE(launched_.empty());
}

// The manifest is not signed: only the version in the signed trusted comment is believed.
TEST_F(UpdaterPluginOverHttps, installs_only_a_package_signed_as_the_offered_newer_version)
{
    // signed_version overrides the version the signature claims. trusted_comment replaces the
    // whole signed comment. message holds the expected error's start.
    struct Case {
        const char* what;
        const char* manifest_version;
        std::optional<std::string> signed_version; // nullopt: as the manifest says
        std::string trusted_comment;               // replaces the signed version when set
        bool allow_downgrades;
        std::string message; // empty: installs
    } cases[] = {
        {"signed as offered", "1.2.0", std::nullopt, "", false, ""},
        {"an old signed release behind a newer manifest", "9.9.9", "1.0.0", "", false,
         "the package is signed as version 1.0.0, not as the offered version 9.9.9"},
        {"another build of the version", "1.2.0+7", "1.2.0", "", false,
         "the package is signed as version 1.2.0, not as the offered version 1.2.0+7"},
        {"a signature naming no version", "1.2.0", std::nullopt, "timestamp:1765800000\tfile:package", false,
         "the signature's trusted comment names no version"},
        {"a downgrade the check allowed", "0.9.0", std::nullopt, "", true, ""},
    };
    for (const auto& c : cases) {
        launched_.clear();
        clear_temp();
        auto file = peer_->dir.path() / "package.bin";
        // Each case publishes a fresh package and manifest, so signature and version always belong
        // to this case.
        publish("MZ" + std::string(3000, 'v'), *keys_, c.manifest_version, c.signed_version);
        // With a custom trusted comment, the manifest is replaced by one with a top-level url and
        // signature; sign_base64 signs with that raw comment.
        if (!c.trusted_comment.empty()) {
            json manifest = {{"version", c.manifest_version},
                             {"url", peer_->server.url("/package")},
                             {"signature", keys_->sign_base64(file, false, c.trusted_comment)}};
            peer_->server.set_routes({{"/latest.json", {{"body", manifest.dump()}}},
                                      {"/package", {{"body_file", file.string()}}}});
        }
        // A new plugin per case, so no PendingUpdate or host state carries over.
        auto plugin = started_plugin(true);
        // "1.2.0+7" signed as "1.2.0" fails, so the build suffix must match too. "0.9.0" installs
        // only because allowDowngrades lets the check offer it, and its signature names 0.9.0.
        auto result = check_and_install(*plugin, json{{"allowDowngrades", c.allow_downgrades}});
        if (c.message.empty()) {
            ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
            EXPECT_EQ(launched_.size(), 1u) << c.what;
            continue;
        }
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().substr(0, c.message.size()), c.message) << c.what << ": " << result.error();
        EXPECT_TRUE(launched_.empty()) << c.what;
        EXPECT_TRUE(fs::is_empty(temp_.path())) << c.what;
    }
}

TEST_F(UpdaterPluginOverHttps, fetches_nothing_over_plain_http_unless_the_setting_allows_it)
{
    // The expected errors show this server's URLs are not https.
    HttpsServer plain(peer_->dir.path(), "plain");
    auto file = peer_->dir.path() / "package.bin";
    publish("MZ-installer", *keys_, "1.2.0", std::nullopt, plain.url("/package"));
    // Reads back the update server's current routes, so the plain server can serve the same
    // manifest and the https server can gain /to-plain.
    auto routes = json::parse(read_file(peer_->dir.path() / "routes-loopback.json"));
    plain.set_routes({{"/package", {{"body_file", file.string()}}}, {"/latest.json", routes["/latest.json"]}});
    routes["/to-plain"] = {{"status", 302}, {"headers", {{"Location", plain.url("/latest.json")}}}};
    peer_->server.set_routes(routes);

    struct Case {
        const char* what;
        std::string endpoint;
        bool insecure_allowed;
        std::string message; // empty: installs
    } cases[] = {
        {"an http package URL", peer_->server.url("/latest.json"), false,
         "request to " + plain.url("/package") + " refused: " + plain.url("/package")
             + " is not an https URL, and the updater fetches nothing else unless "
               "`dangerousInsecureTransportProtocol` is set"},
        {"a redirect from https to http", peer_->server.url("/to-plain"), false,
         "request to " + peer_->server.url("/to-plain") + " failed: refusing the redirect: " + plain.url("/latest.json")
             + " is not an https URL"},
        {"an http package URL, allowed", peer_->server.url("/latest.json"), true, ""},
        {"a redirect from https to http, allowed", peer_->server.url("/to-plain"), true, ""},
    };
    for (const auto& c : cases) {
        launched_.clear();
        // The second key is always written, so each case sets the flag explicitly rather than
        // relying on the default.
        json extra = {{"endpoints", {c.endpoint}}, {"dangerousInsecureTransportProtocol", c.insecure_allowed}};
        auto plugin = started_plugin(true, extra);
        auto result = check_and_install(*plugin);
        if (c.message.empty()) {
            ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
            EXPECT_EQ(launched_.size(), 1u) << c.what;
        } else {
            ASSERT_FALSE(result.ok()) << c.what;
            EXPECT_EQ(result.error().substr(0, c.message.size()), c.message) << c.what << ": " << result.error();
            EXPECT_TRUE(launched_.empty()) << c.what;
        }
    }
}

TEST_F(UpdaterPluginOverHttps, stops_a_package_download_at_the_size_cap)
{
    publish("MZ-installer", *keys_);
    auto routes = json::parse(read_file(peer_->dir.path() / "routes-loopback.json"));
    struct Case {
        const char* what;
        json route;
        bool any_block; // whether a block was read before the stop
    } cases[] = {
        {"an endless body", {{"stream_forever", true}}, true},
        {"a Content-Length far above the cap",
         {{"stream_forever", true}, {"headers", {{"Content-Length", "107374182400"}}}}, false},
    };
    // 1 MiB cap, which shows up as 1048576 in the expected message.
    constexpr std::size_t kCap = 1024 * 1024;
    for (const auto& c : cases) {
        events_.clear();
        routes["/package"] = c.route;
        peer_->server.set_routes(routes);
        auto plugin = started_plugin(true, json{{"maxPackageSize", kCap}});
        auto result = check_and_install(*plugin);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_NE(result.error().find("the answer is larger than the limit of 1048576 bytes"), std::string::npos)
            << c.what << ": " << result.error();
        // Progress events may total at most the cap, so nothing past the limit is handed on.
        EXPECT_LE(received_bytes(), kCap) << c.what << ": no more than the cap is kept";
        EXPECT_EQ(!events_.empty(), c.any_block) << c.what;
        EXPECT_TRUE(launched_.empty());
    }
}

TEST_F(UpdaterPluginOverHttps, ends_a_trickling_answer_by_the_low_speed_limit_or_the_default_deadline)
{
    publish("MZ-installer", *keys_);
    auto routes = json::parse(read_file(peer_->dir.path() / "routes-loopback.json"));
    // A route that sends its answer slowly. Both cases use the check against it.
    routes["/trickle"] = {{"trickle", 0.2}};
    peer_->server.set_routes(routes);
    struct Case {
        const char* what;
        LowSpeedLimit low_speed;
        std::string message;
    } cases[] = {
        {"slower than the low-speed limit", {1000, std::chrono::seconds(1)},
         "Operation too slow. Less than 1000 bytes/sec transferred the last 1 seconds"},
        {"fast enough, but never done", {1, std::chrono::seconds(1)}, "Operation timed out after"},
    };
    for (const auto& c : cases) {
        auto plugin = started_plugin(true, json{{"endpoints", {peer_->server.url("/trickle")}}}, {},
                                     [&](UpdaterEnvironment& env) {
                                         env.limits.check_deadline = std::chrono::milliseconds(2500);
                                         env.limits.low_speed = c.low_speed;
                                     });
        auto started = std::chrono::steady_clock::now();
        auto result = call(*plugin, "check", json::object());
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_NE(result.error().find(c.message), std::string::npos) << c.what << ": " << result.error();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.what;
    }
}

TEST_F(UpdaterPluginOverHttps, sends_the_checks_headers_only_to_the_update_servers_own_origin)
{
    // Same trusted CA and IP, so TLS passes, but it is a separate server at its own URL.
    HttpsServer elsewhere(peer_->dir.path(), peer_->ca.issue("elsewhere", "IP:127.0.0.1"));
    auto file = peer_->dir.path() / "package.bin";
    const json check_headers = json::array({json::array({"Authorization", "Bearer gizli"}),
                                            json::array({"X-Kanal", "kararli"})});
    struct Case {
        const char* what;
        HttpsServer& package_server;
        json download_headers; // null: the check's are carried over
        bool authorization_seen;
    } cases[] = {
        {"a package on the update server", peer_->server, nullptr, true},
        {"a package on another host", elsewhere, nullptr, false},
        {"another host, given headers by the download itself", elsewhere,
         json::array({json::array({"Authorization", "Bearer indirme"})}), true},
    };
    for (const auto& c : cases) {
        publish("MZ-installer", *keys_, "1.2.0", std::nullopt, c.package_server.url("/package"));
        // publish sets only the update server's routes, so this server's package route is set
        // again each case.
        elsewhere.set_routes({{"/package", {{"body_file", file.string()}}}});
        auto before = c.package_server.requests().size();
        auto plugin = started_plugin(true);
        json download_args = json::object();
        if (!c.download_headers.is_null())
            download_args["headers"] = c.download_headers;
        auto result = check_and_install(*plugin, json{{"headers", check_headers}}, download_args);
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
        auto requests = c.package_server.requests();
        ASSERT_GT(requests.size(), before) << c.what;
        auto seen = requests.back();
        EXPECT_EQ(seen["path"], "/package") << c.what;
        EXPECT_EQ(seen["headers"].contains("Authorization"), c.authorization_seen) << c.what << ": " << seen.dump();
        // X-Kanal is checked only when the check's headers were carried over; given download
        // headers replace them.
        if (c.download_headers.is_null()) {
            EXPECT_EQ(seen["headers"].contains("X-Kanal"), c.authorization_seen) << c.what;
        }
    }
    // The last case fetched its package from elsewhere, so the update server's last request is the
    // check. It carries the check's Authorization.
    auto update_server_requests = peer_->server.requests();
    EXPECT_EQ(update_server_requests.back()["headers"]["Authorization"], "Bearer gizli");
}

TEST_F(UpdaterPluginOverHttps, refuses_a_forwarded_argument_that_could_add_installer_switches)
{
    publish("MZ-installer", *keys_);
    // Argument 2, counted from 1, holds a double quote. Install is refused before launch, and the
    // folder made for the installer is removed.
    auto plugin = started_plugin(true, json::object(), {"--tray", "x\" /S y"});
    auto result = check_and_install(*plugin);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "the program's argument 2 contains a double quote, which cannot be passed safely to the "
                              "installer; start the program without it to install the update");
    EXPECT_TRUE(launched_.empty());
    EXPECT_TRUE(fs::is_empty(temp_.path())) << "the folder made for the installer is removed again";
}

TEST_F(UpdaterPluginOverHttps, refuses_zips_windows_would_misread_or_that_unpack_too_far_leaving_nothing)
{
    // Each zip has one entry name that Windows would read differently, or contents bigger than the
    // ZipLimits set below. Each must be refused with temp empty and nothing launched.
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        std::string message_part;
    } cases[] = {
        {"a data stream", {"setup.exe=MZ", "setup.exe:Zone.Identifier=x"}, "has a \":\" in its name"},
        {"a device name", {"setup.exe=MZ", "sub/NUL.txt=x"}, "is named after a Windows device"},
        {"a trailing dot", {"setup.exe.=MZ"}, "ending in a dot or a space"},
        {"a size bomb", {"setup.exe=MZ", "zeros.bin=" + std::string(60000, '0')}, "unpacks to more than the limit"},
    };
    for (const auto& c : cases) {
        auto zip_path = peer_->dir.path() / "package.zip";
        std::vector<std::string> argv{"/usr/bin/python3", MAKE_ZIP_SCRIPT, zip_path.string()};
        argv.insert(argv.end(), c.entries.begin(), c.entries.end());
        ASSERT_EQ(run(argv), 0) << c.what;
        publish(read_file(zip_path), *keys_);
        auto plugin = started_plugin(true, json::object(), {}, [](UpdaterEnvironment& env) {
            // Tighter zip limits, set before the environment moves into the plugin, so a small
            // test zip can trip them.
            env.zip_limits = ZipLimits{50000, 100};
        });
        auto result = check_and_install(*plugin);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_NE(result.error().find(c.message_part), std::string::npos) << c.what << ": " << result.error();
        EXPECT_TRUE(fs::is_empty(temp_.path())) << c.what;
        EXPECT_TRUE(launched_.empty()) << c.what;
    }
}

} // namespace
} // namespace saklavar::update
