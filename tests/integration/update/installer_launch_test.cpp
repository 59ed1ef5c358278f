// The installer hand-over with a real program: record_arguments.exe, copied to a
// folder named the way the updater names its folders, stands in for the
// installer and writes down the arguments the shell gave it.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "local_server.h"
#include "plugin_test_support.h"
#include "update/installer_command.h"
#include "update/installer_launch.h"
#include "update/path_text.h"
#include "update/updater_plugin.h"
#include "update/winhttp_http_client.h"

namespace saklavar::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::base64;
using testing::FakeHost;

fs::path own_folder()
{
    std::wstring buffer(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return fs::path(buffer).parent_path();
}

class InstallerHandOver : public ::testing::Test {
protected:
    InstallerHandOver()
    {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("saklavar-handover-" + std::to_string(random()));
        auto folder = root_ / path_from_utf8("Nirvel Saklavar-1.2.0-updater-\xC3\x87\xC4\x9F\xC5\x9E" "1a");
        fs::create_directories(folder);
        installer_ = folder / "Nirvel Saklavar-1.2.0-installer.exe";
        fs::copy_file(own_folder() / "record_arguments.exe", installer_);
        record_ = root_ / "arguments.txt";
        SetEnvironmentVariableW(L"SAKLAVAR_RECORD_ARGUMENTS_TO", record_.c_str());
    }
    ~InstallerHandOver() override
    {
        SetEnvironmentVariableW(L"SAKLAVAR_RECORD_ARGUMENTS_TO", nullptr);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // The recorded arguments once the started program wrote them; nullopt after 20 s.
    std::optional<std::vector<std::string>> recorded()
    {
        for (auto waited = 0ms; waited < 20s; waited += 50ms) {
            if (fs::exists(record_)) {
                std::vector<std::string> lines;
                {
                    std::ifstream in(record_, std::ios::binary);
                    for (std::string line; std::getline(in, line);)
                        lines.push_back(line);
                }
                fs::remove(record_);
                return lines;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    fs::path root_;
    fs::path installer_;
    fs::path record_;
};

TEST_F(InstallerHandOver, the_shell_starts_the_installer_with_each_argument_intact)
{
    struct Case {
        const char* what;
        InstallMode mode;
        std::vector<std::string> forwarded;
        std::vector<std::string> installer_args;
        std::vector<std::string> expected;
    } cases[] = {
        {"passive, no arguments", InstallMode::Passive, {}, {}, {"/P", "/R", "/UPDATE", "/ARGS"}},
        {"quiet, awkward arguments", InstallMode::Quiet,
         {"C:/x y", "say \"hi\"", "C:\\dir\\", "C:\\with space\\", "", "\xC3\xA7" "al\xC4\xB1\xC5\x9F"},
         {"/NCRC"},
         {"/S", "/R", "/UPDATE", "/ARGS", "C:/x y", "say \"hi\"", "C:\\dir\\", "C:\\with space\\", "",
          "\xC3\xA7" "al\xC4\xB1\xC5\x9F", "/NCRC"}},
        {"basic UI", InstallMode::BasicUi, {"--flag"}, {}, {"/UPDATE", "/ARGS", "--flag"}},
    };
    for (const auto& c : cases) {
        auto command = nsis_command(utf8_from_path(installer_), c.mode, c.forwarded, c.installer_args);
        auto started = start_installer(command);
        ASSERT_TRUE(started.ok()) << c.what << ": " << started.error();
        auto arguments = recorded();
        ASSERT_TRUE(arguments.has_value()) << c.what << ": the installer never ran";
        EXPECT_EQ(*arguments, c.expected) << c.what << ": " << command.parameters;
    }
}

TEST_F(InstallerHandOver, a_missing_installer_is_an_error_and_this_process_goes_on)
{
    auto missing = utf8_from_path(root_ / "missing-installer.exe");
    auto started = start_installer({missing, "/UPDATE"});
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().rfind("could not start the installer " + missing + ": ", 0), 0u) << started.error();
}

// launch_installer_and_exit ends its process, so it runs in a child program.
DWORD run_probe(const std::vector<std::wstring>& arguments)
{
    std::wstring command_line = L"\"" + (own_folder() / "installer_handover_probe.exe").wstring() + L"\"";
    for (const auto& argument : arguments)
        command_line += L" \"" + argument + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 1000;
    DWORD exit_code = 1001;
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exit_code);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exit_code;
}

TEST_F(InstallerHandOver, the_hand_over_ends_the_updating_program_with_exit_code_0)
{
    EXPECT_EQ(run_probe({installer_.wstring(), L"C:/x y"}), 0u);
    auto arguments = recorded();
    ASSERT_TRUE(arguments.has_value()) << "the installer never ran";
    EXPECT_EQ(*arguments, (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "C:/x y"}));

    EXPECT_EQ(run_probe({(root_ / "missing-installer.exe").wstring()}), 3u) << "a failed start returns to the program";
}

// A maker's minisign key pair, and prehashed ("ED") signatures in the tool's file
// format, made with libsodium (no minisign tool under Wine).
class MakerKeys {
public:
    MakerKeys()
    {
        sodium_init();
        crypto_sign_keypair(public_key_, secret_key_);
        randombytes_buf(key_id_, sizeof(key_id_));
    }
    std::string pubkey_setting() const
    {
        auto line = "Ed" + bytes(key_id_, sizeof(key_id_)) + bytes(public_key_, sizeof(public_key_));
        return base64("untrusted comment: minisign public key\n" + base64(line) + "\n");
    }
    std::string signature_setting(const std::string& file) const
    {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof(digest), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                           nullptr, 0);
        auto signature = sign(bytes(digest, sizeof(digest)));
        const std::string trusted = "timestamp:1765800000\tfile:package";
        auto global = sign(signature + trusted);
        return base64("untrusted comment: signature\n" + base64("ED" + bytes(key_id_, sizeof(key_id_)) + signature)
                      + "\ntrusted comment: " + trusted + "\n" + base64(global) + "\n");
    }

private:
    static std::string bytes(const unsigned char* data, std::size_t size)
    {
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    std::string sign(const std::string& message) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             secret_key_);
        return bytes(signature, sizeof(signature));
    }

    unsigned char public_key_[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key_[crypto_sign_SECRETKEYBYTES];
    unsigned char key_id_[8];
};

// The whole road on Windows: check and download over WinHTTP, the signature, the
// installer file in a fresh temporary folder, and the shell starting it.
TEST_F(InstallerHandOver, an_offered_update_is_downloaded_verified_and_started_as_the_installer)
{
    std::string package;
    {
        std::ifstream in(own_folder() / "record_arguments.exe", std::ios::binary);
        package.assign(std::istreambuf_iterator<char>(in), {});
    }
    MakerKeys maker;
    LocalServer server([&](httplib::Server& http) {
        http.Get("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
            nlohmann::json manifest = {
                {"version", "1.2.0"},
                {"platforms", {{"windows-x86_64-nsis", {{"url", server.url("/package")},
                                                         {"signature", maker.signature_setting(package)}}}}}};
            res.set_content(manifest.dump(), "application/json");
        });
        http.Get("/package", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(package, "application/octet-stream");
        });
    });
    auto temp = root_ / "temp";
    fs::create_directories(temp);

    UpdaterEnvironment env;
    env.http = std::make_shared<WinHttpClient>();
    env.temp_directory = [&] { return temp; };
    env.system_root = [] { return std::optional<std::string>("C:\\Windows"); };
    env.platform = PlatformWords{"windows", "x86_64", "nsis"};
    env.installer_launch_supported = [] { return installer_launch_supported(); };
    env.launch_installer_and_exit = [](const InstallerCommand& command) { return start_installer(command); };
    auto plugin = make_updater_plugin(std::move(env));
    FakeHost host({{"endpoints", {server.url("/latest.json")}},
                        {"pubkey", maker.pubkey_setting()},
                        {"dangerousInsecureTransportProtocol", true}},
                       {"C:/x y", "--tray"});
    auto started = plugin->initialise(host);
    ASSERT_TRUE(started.ok()) << started.error();

    shell::ResourceTable table;
    std::vector<std::string> events;
    auto call = [&](const std::string& command, nlohmann::json args) {
        shell::Invocation invocation;
        invocation.command = command;
        invocation.args = std::move(args);
        invocation.resources = &table;
        invocation.send_to_channel = [&](std::uint32_t, const nlohmann::json& event) { events.push_back(event["event"]); };
        return plugin->invoke_ordered(host, invocation);
    };
    auto info = call("check", nlohmann::json::object());
    ASSERT_TRUE(info.ok()) << info.error();
    ASSERT_FALSE(info->is_null());
    auto installed = call("download_and_install", {{"rid", info->at("rid")}, {"onEvent", "__CHANNEL__:3"}});
    ASSERT_TRUE(installed.ok()) << installed.error();

    auto arguments = recorded();
    ASSERT_TRUE(arguments.has_value()) << "the installer never ran";
    EXPECT_EQ(*arguments, (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "C:/x y", "--tray"}));
    EXPECT_EQ(host.cleanups, 1);
    EXPECT_EQ(events.front(), "Started");
    EXPECT_EQ(events.back(), "Finished");
    auto folder = fs::directory_iterator(temp)->path();
    EXPECT_EQ(utf8_from_path(folder.filename()).substr(0, 30), "Nirvel Saklavar-1.2.0-updater-");
    EXPECT_TRUE(fs::exists(folder / "Nirvel Saklavar-1.2.0-installer.exe"));
}

} // namespace
} // namespace saklavar::update
