// The installer hand-over with a real program: record_arguments.exe, copied to a
// folder named the way the updater names its folders, stands in for the
// installer and writes down the arguments the shell gave it.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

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
#include "common/windows_text.h"
#include "update/installer_command.h"
#include "update/installer_files.h"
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

// Folder of the running test program, where record_arguments.exe and the probes are copied from.
// The buffer holds 32768 wide characters, the longest extended path; GetModuleFileNameW returns 0
// on failure, which leaves an empty path.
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
        // A random suffix gives each fixture its own root under the temporary directory.
        root_ = fs::temp_directory_path() / ("saklavar-handover-" + std::to_string(random()));
        // The folder follows the updater's naming and includes non-ASCII UTF-8 bytes, converted by
        // path_from_utf8, so the shell's hand-over is tested with such a path.
        auto folder = root_ / path_from_utf8("Nirvel Saklavar-1.2.0-updater-\xC3\x87\xC4\x9F\xC5\x9E" "1a");
        fs::create_directories(folder);
        installer_ = folder / "Nirvel Saklavar-1.2.0-installer.exe";
        // The overload without std::error_code throws if record_arguments.exe is not next to the
        // test program, so a missing helper fails the fixture at once.
        fs::copy_file(own_folder() / "record_arguments.exe", installer_);
        record_ = root_ / "arguments.txt";
        SetEnvironmentVariableW(L"SAKLAVAR_RECORD_ARGUMENTS_TO", record_.c_str());
    }
    ~InstallerHandOver() override
    {
        // Cleared so later tests do not inherit the variable; remove_all takes an error_code so a
        // file still held by a child process cannot make the destructor throw.
        SetEnvironmentVariableW(L"SAKLAVAR_RECORD_ARGUMENTS_TO", nullptr);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // The recorded arguments once the started program wrote them; nullopt after 20 s.
    static fs::path read_text(const fs::path& path)
    {
        // Reads the whole file unchanged, in binary, and turns its UTF-8 text into a path; used
        // for the .cwd file written beside the record.
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return path_from_utf8(text);
    }

    std::optional<std::vector<std::string>> recorded()
    {
        // Polls every 50 ms, at most 400 times, and returns on the first check that finds the
        // record.
        for (auto waited = 0ms; waited < 20s; waited += 50ms) {
            if (fs::exists(record_)) {
                std::vector<std::string> lines;
                {
                    std::ifstream in(record_, std::ios::binary);
                    for (std::string line; std::getline(in, line);)
                        lines.push_back(line);
                }
                // Removed so the next call waits for a fresh record instead of reading this one
                // again.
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
        // Traced from the cases: Passive puts /P first and Quiet /S, each followed by /R, while
        // BasicUi adds neither; then come /UPDATE and /ARGS, the forwarded arguments, and last the
        // installer_args such as /NCRC. The empty forwarded string must arrive as an argument of
        // its own.
        std::vector<std::string> expected;
    } cases[] = {
        {"passive, no arguments", InstallMode::Passive, {}, {}, {"/P", "/R", "/UPDATE", "/ARGS"}},
        {"quiet, awkward arguments", InstallMode::Quiet,
         {"C:/x y", "C:\\dir\\", "C:\\with space\\", "", "\xC3\xA7" "al\xC4\xB1\xC5\x9F"},
         {"/NCRC"},
         {"/S", "/R", "/UPDATE", "/ARGS", "C:/x y", "C:\\dir\\", "C:\\with space\\", "",
          "\xC3\xA7" "al\xC4\xB1\xC5\x9F", "/NCRC"}},
        {"basic UI", InstallMode::BasicUi, {"--flag"}, {}, {"/UPDATE", "/ARGS", "--flag"}},
    };
    for (const auto& c : cases) {
        // value() assumes nsis_command accepts every forwarded argument in these cases.
        auto command = nsis_command(utf8_from_path(installer_), c.mode, c.forwarded, c.installer_args).value();
        auto started = start_installer(command);
        ASSERT_TRUE(started.ok()) << c.what << ": " << started.error();
        auto arguments = recorded();
        ASSERT_TRUE(arguments.has_value()) << c.what << ": the installer never ran";
        EXPECT_EQ(*arguments, c.expected) << c.what << ": " << command.parameters;
        EXPECT_TRUE(fs::equivalent(read_text(record_.wstring() + L".cwd"), installer_.parent_path()))
            << c.what << ": the installer starts in its own folder";
    }
}

// A real NSIS installer reads /S, /NCRC and /D= from its command line before any of
// its own code runs, inside quoted tokens too: no forwarded argument the updater
// accepts may switch on silent mode.
TEST_F(InstallerHandOver, no_accepted_forwarded_argument_makes_a_real_nsis_installer_silent)
{
    // Copied into the same updater-named folder, so the probe runs from the path the real
    // installer would use.
    auto probe = installer_.parent_path() / "nsis-probe.exe";
    fs::copy_file(own_folder() / "nsis_switch_probe.exe", probe);
    auto result = installer_.parent_path() / "nsis-result.txt";
    // Yields "refused" when nsis_command rejects the argument, the start error, the probe's own
    // report, or "never ran" after 20 s with no result file.
    auto run = [&](InstallMode mode, const std::string& argument) -> std::string {
        std::error_code ignored;
        fs::remove(result, ignored);
        auto command = nsis_command(utf8_from_path(probe), mode, {"--tray", argument}, {});
        if (!command.ok())
            return "refused";
        if (auto started = start_installer(*command); !started.ok())
            return started.error();
        for (auto waited = 0ms; waited < 20s; waited += 50ms) {
            if (fs::exists(result)) {
                std::ifstream in(result, std::ios::binary);
                return std::string((std::istreambuf_iterator<char>(in)), {});
            }
            std::this_thread::sleep_for(50ms);
        }
        return "never ran";
    };
    // The baseline proves the probe does detect /S when it comes from the mode itself; without it
    // a "normal" result below would prove nothing.
    ASSERT_EQ(run(InstallMode::Quiet, "x"), "silent") << "the probe sees /S when it is the installer's";
    struct Case {
        std::string argument;
        const char* outcome;
    } cases[] = {
        {"x\" /S y", "refused"}, {"/S y", "refused"}, {"/NCRC z", "refused"},
        {"/S", "normal"},         {"/s y", "normal"},  {"a /S b", "normal"},
        {"/Sy z", "normal"},      {"/S\ty", "normal"}, {"/D=C:\\x y", "normal"},
        {"C:\\with space\\", "normal"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(InstallMode::Passive, c.argument), c.outcome) << c.argument;
}

TEST_F(InstallerHandOver, takes_msiexec_from_the_system_folder)
{
    auto folder = system_directory();
    ASSERT_TRUE(folder.ok()) << folder.error();
    wchar_t expected[MAX_PATH];
    // GetSystemDirectoryW returns 0 on failure, so the assertion first checks that the expected
    // folder was read.
    ASSERT_GT(GetSystemDirectoryW(expected, MAX_PATH), 0u);
    EXPECT_EQ(*folder, utf8_from_wide(expected));
    auto command = msi_command("C:\\T\\p.msi", InstallMode::Passive, {}, {}, *folder);
    // The built program path must name a file that exists in the system folder.
    EXPECT_TRUE(fs::exists(path_from_utf8(command.program))) << command.program;
}

TEST_F(InstallerHandOver, a_missing_installer_is_an_error_and_this_process_goes_on)
{
    auto missing = utf8_from_path(root_ / "missing-installer.exe");
    // The program does not exist; /UPDATE is the parameters and the third field is left empty.
    auto started = start_installer({missing, "/UPDATE", ""});
    ASSERT_FALSE(started.ok());
    // rfind with position 0 is a prefix test: the error must begin with this text and the missing
    // path.
    EXPECT_EQ(started.error().rfind("could not start the installer " + missing + ": ", 0), 0u) << started.error();
}

// Wine keeps no access list of its own for a file: it derives one from the Unix mode.
bool under_wine()
{
    auto ntdll = GetModuleHandleW(L"ntdll.dll");
    // Only Wine's ntdll exports wine_get_version, so finding it means the test runs under Wine.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The update folder carries an access list for this user alone, not %TEMP%'s, and
// the installer file cannot be changed while it is held.
TEST_F(InstallerHandOver, keeps_the_update_folder_private_and_the_installer_unchangeable_while_held)
{
    auto folder = make_update_directory(root_, "Nirvel Saklavar", "1.2.0");
    ASSERT_TRUE(folder.ok()) << folder.error();

    auto path = *folder / "Nirvel Saklavar-1.2.0-installer.exe";
    {
        // The result holds the written installer until the end of this block; the checks inside
        // run while it is held.
        auto held = write_installer_file(*folder, "Nirvel Saklavar", "1.2.0", PackageFormat::Nsis,
                                         std::vector<std::uint8_t>{'M', 'Z'});
        ASSERT_TRUE(held.ok()) << held.error();
        // Asks for writing with every sharing flag, so a failure can come only from the holder's
        // own handle refusing others write access.
        HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "written to while held";
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
        EXPECT_FALSE(DeleteFileW(path.c_str())) << "deleted while held";
        // Succeeds only if the holder's sharing still lets others read the file.
        HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "the installer must still be readable";
        if (reader != INVALID_HANDLE_VALUE)
            CloseHandle(reader);
    }
    // With the hold released at the end of the block, the same delete that failed above must
    // succeed.
    EXPECT_TRUE(DeleteFileW(path.c_str())) << "released once the hold ends";

    if (under_wine())
        GTEST_SKIP() << "Wine derives a folder's access list from its Unix mode; the list is checked on Windows";
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // GetNamedSecurityInfoW returns dacl as a pointer into descriptor, so only descriptor is
    // freed, at the end.
    ASSERT_EQ(GetNamedSecurityInfoW(folder->c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // A protected DACL takes no entries from the parent temporary directory.
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing is inherited from the temporary directory";
    ASSERT_NE(dacl, nullptr);
    // Exactly one entry: an access-allowed entry whose SID is this process's user, read from its
    // token below.
    EXPECT_EQ(dacl->AceCount, 1u);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // 256 bytes hold a TOKEN_USER with its SID; GetTokenInformation fails rather than cut it if
    // they do not.
    std::vector<std::uint8_t> user(256);
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
    CloseHandle(token);
    EXPECT_TRUE(EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
    LocalFree(descriptor);
}

// launch_installer_and_exit ends its process, so it runs in a child program.
DWORD run_probe(const std::vector<std::wstring>& arguments)
{
    // Each argument is passed inside double quotes after the quoted path of the probe.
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
    // Exit code 0 means launch_installer_and_exit ended the probe after starting the installer,
    // which in Passive mode gets /P /R /UPDATE /ARGS and then the forwarded C:/x y.
    EXPECT_EQ(run_probe({installer_.wstring(), L"C:/x y"}), 0u);
    auto arguments = recorded();
    ASSERT_TRUE(arguments.has_value()) << "the installer never ran";
    EXPECT_EQ(*arguments, (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "C:/x y"}));

    // A start that fails returns to the probe, which reports that with exit code 3.
    EXPECT_EQ(run_probe({(root_ / "missing-installer.exe").wstring()}), 3u) << "a failed start returns to the program";
}

// A maker's minisign key pair, and prehashed ("ED") signatures in the tool's file
// format, made with libsodium (no minisign tool under Wine).
class MakerKeys {
public:
    // sodium_init comes before any other libsodium call; each instance makes a new Ed25519 key
    // pair and a random eight-byte key id.
    MakerKeys()
    {
        sodium_init();
        crypto_sign_keypair(public_key_, secret_key_);
        randombytes_buf(key_id_, sizeof(key_id_));
    }
    std::string pubkey_setting() const
    {
        // The key line is "Ed", the eight-byte id and the 32-byte public key; it is base64-encoded
        // inside a key file, and that whole file is encoded again as the setting.
        auto line = "Ed" + bytes(key_id_, sizeof(key_id_)) + bytes(public_key_, sizeof(public_key_));
        return base64("untrusted comment: minisign public key\n" + base64(line) + "\n");
    }
    std::string signature_setting(const std::string& file, const std::string& version) const
    {
        // Prehashed signing: the file's 64-byte BLAKE2b digest is signed, not the file itself.
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof(digest), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                           nullptr, 0);
        auto signature = sign(bytes(digest, sizeof(digest)));
        const std::string trusted = "timestamp:1765800000\tfile:package\tversion:" + version;
        // The global signature covers the signature bytes followed by the trusted comment, which
        // ties the version to this file's signature.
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
        // The package is record_arguments.exe itself, so the installer the updater starts writes
        // the same record as in the other tests.
        std::ifstream in(own_folder() / "record_arguments.exe", std::ios::binary);
        package.assign(std::istreambuf_iterator<char>(in), {});
    }
    MakerKeys maker;
    LocalServer server([&](httplib::Server& http) {
        http.Get("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
            nlohmann::json manifest = {
                {"version", "1.2.0"},
                {"platforms", {{"windows-x86_64-nsis", {{"url", server.url("/package")},
                                                         {"signature", maker.signature_setting(package, "1.2.0")}}}}}};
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
    // The temporary directory is the fresh folder below, so the single update folder made there
    // can be found afterwards.
    env.temp_directory = [&] { return temp; };
    env.system_directory = [] { return system_directory(); };
    env.platform = PlatformWords{"windows", "x86_64", "nsis"};
    env.installer_launch_supported = [] { return installer_launch_supported(); };
    // start_installer stands in for launch and exit, so this test process keeps running to check
    // the result.
    env.launch_installer_and_exit = [](const InstallerCommand& command) { return start_installer(command); };
    auto plugin = make_updater_plugin(std::move(env));
    // The second list holds the host's own arguments, which the updater forwards after /ARGS: C:/x
    // y and --tray.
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
        // Keeps only the event names sent through the channel, in arrival order.
        invocation.send_to_channel = [&](std::uint32_t, const nlohmann::json& event) { events.push_back(event["event"]); };
        return plugin->invoke_ordered(host, invocation);
    };
    // check must return an update for version 1.2.0; its rid names it in the download call.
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
    // The first entry of the temporary folder must be the update folder; 30 is the length of the
    // prefix it must begin with.
    auto folder = fs::directory_iterator(temp)->path();
    EXPECT_EQ(utf8_from_path(folder.filename()).substr(0, 30), "Nirvel Saklavar-1.2.0-updater-");
    EXPECT_TRUE(fs::exists(folder / "Nirvel Saklavar-1.2.0-installer.exe"));
}

} // namespace
} // namespace saklavar::update
