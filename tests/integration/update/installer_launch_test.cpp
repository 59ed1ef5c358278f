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

#include "update/installer_command.h"
#include "update/installer_launch.h"
#include "update/path_text.h"

namespace saklavar::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

} // namespace
} // namespace saklavar::update
