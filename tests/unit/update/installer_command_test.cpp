#include <gtest/gtest.h>

#include "update/installer_command.h"

namespace saklavar::update {
namespace {

TEST(InstallerCommand, escapes_arguments_for_nsis)
{
    struct Case {
        const char* argument;
        const char* escaped;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"C:/x y", "\"C:/x y\""},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"/flag", "\"/flag\""},
        {"say\"hi", "say\\\"hi"},
        {"back\\\"quote", "back\\\\\\\"quote"},
        {"C:\\dir\\", "C:\\dir\\"},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"a b\\\\", "\"a b\\\\\\\\\""},
        {"x\\y z", "\"x\\y z\""},
        {"q \"x\"", "\"q \\\"x\\\"\""},
        {"bad\xFFtext", "bad\xEF\xBF\xBDtext"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escape_nsis_argument(c.argument), c.escaped) << c.argument;
}

TEST(InstallerCommand, escapes_arguments_for_msi)
{
    struct Case {
        const char* argument;
        const char* escaped;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\"\"\""},
        {"C:/x y", "\"\"C:/x y\"\""},
        {"say\"hi", "\"\"say\"\"\"\"hi\"\""},
        {"--dir=C:/a b", "--dir=\"\"C:/a b\"\""},
        {"-k=\"v\"", "-k=\"\"\"\"\"\"v\"\"\"\"\"\""},
        {"x=a b", "\"\"x=a b\"\""},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escape_msi_argument(c.argument), c.escaped) << c.argument;
}

TEST(InstallerCommand, builds_nsis_command_lines_for_each_mode)
{
    struct Case {
        InstallMode mode;
        std::vector<std::string> forwarded;
        std::vector<std::string> installer_args;
        const char* parameters;
    } cases[] = {
        {InstallMode::Passive, {}, {}, "/P /R /UPDATE /ARGS"},
        {InstallMode::Quiet, {}, {}, "/S /R /UPDATE /ARGS"},
        {InstallMode::BasicUi, {}, {}, "/UPDATE /ARGS"},
        {InstallMode::Passive, {"C:/x y"}, {}, "/P /R /UPDATE /ARGS \"C:/x y\""},
        {InstallMode::Passive, {"--a", "b c"}, {"/D=C:\\Program Files\\N", "\"raw\""},
         "/P /R /UPDATE /ARGS --a \"b c\" /D=C:\\Program Files\\N \"raw\""},
    };
    for (const auto& c : cases) {
        auto command = nsis_command("C:\\T\\Nirvel Saklavar-1.2.0-installer.exe", c.mode, c.forwarded, c.installer_args);
        ASSERT_TRUE(command.ok()) << command.error();
        EXPECT_EQ(command->program, "C:\\T\\Nirvel Saklavar-1.2.0-installer.exe");
        EXPECT_EQ(command->parameters, c.parameters);
        EXPECT_EQ(command->working_directory, "C:\\T") << "the installer starts in its own folder";
    }
}

TEST(InstallerCommand, refuses_forwarded_arguments_with_a_double_quote_for_nsis)
{
    // NSIS reads /S, /NCRC and /D= itself and knows no escaped quote: `"x\" /S y"`
    // would end the quoted part at \" and switch on silent mode.
    for (std::string argument : {"x\" /S y", "\"", "a\\\" /D=C:\\evil", "say \"hi\""}) {
        auto command = nsis_command("C:\\T\\setup.exe", InstallMode::Passive, {"--ok", argument}, {});
        ASSERT_FALSE(command.ok()) << argument;
        EXPECT_EQ(command.error(), "the program's argument 2 contains a double quote, which cannot be passed safely to "
                                   "the installer; start the program without it to install the update");
    }
    // Quoted, these still start with a switch NSIS reads itself, up to the space.
    for (std::string argument : {"/S y", "/NCRC z"}) {
        auto command = nsis_command("C:\\T\\setup.exe", InstallMode::Passive, {argument}, {});
        ASSERT_FALSE(command.ok()) << argument;
        EXPECT_EQ(command.error(), "the program's argument 1 would be read by the installer as its own switch; start "
                                   "the program without it to install the update");
    }
    for (std::string argument : {"/S", "/s y", "a /S b", "/Sy z", "/D=C:\\x y", "/S\ty"})
        EXPECT_TRUE(nsis_command("C:\\T\\setup.exe", InstallMode::Passive, {argument}, {}).ok()) << argument;
}

TEST(InstallerCommand, builds_msiexec_command_lines_for_each_mode)
{
    struct Case {
        InstallMode mode;
        std::vector<std::string> forwarded;
        std::vector<std::string> installer_args;
        const char* parameters;
    } cases[] = {
        {InstallMode::Passive, {}, {}, "/i \"C:\\T\\p.msi\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
        {InstallMode::Quiet, {}, {}, "/i \"C:\\T\\p.msi\" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
        {InstallMode::BasicUi, {}, {}, "/i \"C:\\T\\p.msi\" /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
        {InstallMode::Passive, {"C:/x y"}, {},
         "/i \"C:\\T\\p.msi\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"\"C:/x y\"\"\""},
        {InstallMode::Passive, {"a", ""}, {"REBOOT=ReallySuppress"},
         "/i \"C:\\T\\p.msi\" /passive /promptrestart REBOOT=ReallySuppress AUTOLAUNCHAPP=True "
         "LAUNCHAPPARGS=\"a \"\"\"\"\""},
    };
    for (const auto& c : cases) {
        auto command = msi_command("C:\\T\\p.msi", c.mode, c.forwarded, c.installer_args, "C:\\Windows\\system32");
        EXPECT_EQ(command.program, "C:\\Windows\\system32\\msiexec.exe");
        EXPECT_EQ(command.parameters, c.parameters);
        EXPECT_EQ(command.working_directory, "C:\\T");
    }
}

} // namespace
} // namespace saklavar::update
