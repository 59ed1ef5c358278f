/*
 * Drives the freedesktop autostart implementation of LaunchAtLogin against a temporary
 * configuration home. Each test gets a fresh mkdtemp folder, and XDG_CONFIG_HOME is pointed at its
 * "config" child, which is left uncreated. The helpers read the written .desktop entry back the
 * way a desktop would: GLib's key-file parser, shell-style argument splitting and "%%" expansion.
 * The tests cover the exact file text, permissions, failure messages and the switches that hide an
 * entry. The last test hands the entry to GIO and waits for a marker file to prove the named
 * program really started.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "launch_at_login/launch_at_login.h"

using namespace saklavar::launch_at_login;
namespace fs = std::filesystem;

namespace {

// One identifier for every store, so entry() can name the single file the implementation should
// write.
constexpr const char* kIdentifier = "com.example.autostart-test";

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// "%%" is the one field code our entries contain; a launcher expands it to "%".
std::string expand_percent(std::string argument)
{
    // Each found "%%" loses one "%", and the search resumes one past it so the surviving "%" is
    // not paired again. Example: "a%%%%b" becomes "a%%%b" at 1, then "a%%b" at 2, which is two
    // literal percents.
    for (auto at = argument.find("%%"); at != std::string::npos; at = argument.find("%%", at + 1))
        argument.erase(at, 1);
    return argument;
}

// The Exec line as the desktop reads it: key-file unescaping, argument parsing,
// field-code expansion.
std::vector<std::string> exec_argv(const fs::path& entry)
{
    g_autoptr(GKeyFile) file = g_key_file_new();
    g_autoptr(GError) error = nullptr;
    // Failures come back as a one-element vector with a marker text, so an EXPECT_EQ against the
    // expected argv prints the reason.
    if (!g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, &error))
        return {"<unreadable: " + std::string(error->message) + ">"};
    g_autofree char* exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, "Exec", nullptr);
    if (!exec)
        return {"<no Exec>"};
    int argc = 0;
    char** argv = nullptr;
    // g_shell_parse_argv applies the quoting rules a session uses, so a path that was quoted
    // wrongly splits into several arguments here.
    if (!g_shell_parse_argv(exec, &argc, &argv, &error))
        return {"<unparsable: " + std::string(error->message) + ">"};
    std::vector<std::string> result;
    for (int i = 0; i < argc; ++i)
        result.push_back(expand_percent(argv[i]));
    g_strfreev(argv);
    return result;
}

class XdgLaunchAtLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place and returns null on failure;
        // pattern.data() is writable since C++17.
        std::string pattern = (fs::temp_directory_path() / "autostart-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        config_ = root_ / "config";
        // Overwrites any inherited value, so every store made afterwards resolves its autostart
        // folder inside this test's tree. config_ is deliberately not created, because one test
        // checks that enable() makes it.
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    // Removes the whole temporary tree, including the fallback ".config" folder that one test
    // creates under root_.
    void TearDown() override { fs::remove_all(root_); }

    std::unique_ptr<LaunchAtLogin> store_for(std::string executable)
    {
        // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions that
        // return void. On failure, the error is printed and nullptr is returned.
        auto made = make_launch_at_login({"Nirvel Saklavar", std::move(executable), {}}, kIdentifier);
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
        return made.ok() ? std::move(made).value() : nullptr;
    }

    fs::path entry() const { return config_ / "autostart" / (std::string(kIdentifier) + ".desktop"); }

    // Counts every directory entry, temporary files included. directory_iterator throws if the
    // folder is missing, so callers use this only after autostart exists.
    std::size_t files_in_autostart() const
    {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& item : fs::directory_iterator(config_ / "autostart"))
            ++count;
        return count;
    }

    fs::path root_;
    fs::path config_;
};

} // namespace

TEST_F(XdgLaunchAtLogin, enable_writes_one_entry_that_names_and_starts_the_program)
{
    auto store = store_for("/opt/nirvel/nirvel-saklavar");
    ASSERT_TRUE(store->enable().ok());

    // The whole file is compared byte for byte. The Exec value is quoted even though this path
    // needs no quoting.
    EXPECT_EQ(read_file(entry()), "[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Nirvel Saklavar\n"
                                  "Exec=\"/opt/nirvel/nirvel-saklavar\"\n");
    EXPECT_EQ(files_in_autostart(), 1u);
    EXPECT_EQ(store->is_enabled().value(), true);
}

TEST_F(XdgLaunchAtLogin, enabling_twice_leaves_one_rewritten_entry)
{
    auto store = store_for("/opt/nirvel/nirvel-saklavar");
    // The stale entry carries a Comment key. Enable must replace the file outright, not merge into
    // it, or "stale" would survive.
    write_file(entry(), "[Desktop Entry]\nType=Application\nName=Old\nExec=/old/path\nComment=stale\n");

    ASSERT_TRUE(store->enable().ok());
    ASSERT_TRUE(store->enable().ok());

    EXPECT_EQ(files_in_autostart(), 1u) << "no temporary file may be left behind";
    EXPECT_EQ(read_file(entry()).find("stale"), std::string::npos);
    EXPECT_EQ(exec_argv(entry()), std::vector<std::string>{"/opt/nirvel/nirvel-saklavar"});
}

TEST_F(XdgLaunchAtLogin, enable_creates_missing_configuration_folders_privately)
{
    ASSERT_FALSE(fs::exists(config_));
    ASSERT_TRUE(store_for("/usr/bin/app")->enable().ok());
    struct stat info {};
    ASSERT_EQ(stat(config_.c_str(), &info), 0);
    // Only the permission bits are compared: a new configuration folder is private to the owner,
    // and the entry itself is world-readable.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(entry().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(XdgLaunchAtLogin, enable_fails_clearly_and_writes_nothing_when_the_folder_is_not_writable)
{
    // Root ignores permission bits, so the refused write cannot be provoked.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    fs::create_directories(config_ / "autostart");
    fs::permissions(config_ / "autostart", fs::perms::owner_read | fs::perms::owner_exec);
    auto result = store_for("/usr/bin/app")->enable();
    // Write access is restored before any assertion can return early, so TearDown's remove_all can
    // still delete the folder.
    fs::permissions(config_ / "autostart", fs::perms::owner_all);
    ASSERT_FALSE(result.ok());
    // The message must name the folder it could not write into.
    EXPECT_NE(result.error().find((config_ / "autostart").string()), std::string::npos) << result.error();
    EXPECT_EQ(files_in_autostart(), 0u);
}

TEST_F(XdgLaunchAtLogin, enable_fails_clearly_when_autostart_is_not_a_folder)
{
    // write_file creates config_ and then a plain file called autostart where enable() expects a
    // folder.
    write_file(config_ / "autostart", "a file where the folder belongs");
    auto result = store_for("/usr/bin/app")->enable();
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("autostart"), std::string::npos) << result.error();
}

TEST_F(XdgLaunchAtLogin, disable_removes_the_entry_and_fails_clearly_when_there_is_none)
{
    auto store = store_for("/usr/bin/app");
    // Disabling before anything is enabled is an error whose text says "not enabled" and names the
    // entry path.
    auto missing = store->disable();
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("not enabled"), std::string::npos) << missing.error();
    EXPECT_NE(missing.error().find(entry().string()), std::string::npos) << missing.error();

    ASSERT_TRUE(store->enable().ok());
    ASSERT_TRUE(store->disable().ok());
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(store->is_enabled().value(), false);
    // Disable does not treat a missing entry as success, so a second call fails again.
    EXPECT_FALSE(store->disable().ok());
}

struct EntryCase {
    const char* description;
    const char* contents; // nullptr: no entry at all
    bool enabled;
};

TEST_F(XdgLaunchAtLogin, is_enabled_follows_the_entry_and_the_desktops_switches)
{
    // Any entry in the desktop group counts as enabled, whatever its Exec says. Hidden=true or
    // X-GNOME-Autostart-enabled=false turns it off. Keys in other groups and unparsable booleans
    // are ignored. A file that is not a key file reads as disabled, yet is_enabled still succeeds.
    const EntryCase cases[] = {
        {"no entry", nullptr, false},
        {"our entry", "[Desktop Entry]\nType=Application\nName=N\nExec=\"/usr/bin/app\"\n", true},
        {"another executable still counts", "[Desktop Entry]\nType=Application\nName=N\nExec=/usr/bin/other --x\n", true},
        {"hidden", "[Desktop Entry]\nType=Application\nName=N\nExec=app\nHidden=true\n", false},
        {"hidden=false", "[Desktop Entry]\nType=Application\nName=N\nExec=app\nHidden=false\n", true},
        {"switched off by the session", "[Desktop Entry]\nType=Application\nExec=app\nX-GNOME-Autostart-enabled=false\n", false},
        {"switched on by the session", "[Desktop Entry]\nType=Application\nExec=app\nX-GNOME-Autostart-enabled=true\n", true},
        {"switch in another group does not count", "[Desktop Entry]\nExec=app\n[Other]\nHidden=true\n", true},
        {"unreadable switch value counts as unset", "[Desktop Entry]\nExec=app\nHidden=maybe\n", true},
        {"not a key file", "this is not a desktop entry\n", false},
    };
    auto store = store_for("/usr/bin/app");
    for (const auto& c : cases) {
        // Clears the previous case's entry so each case starts alone; removing a missing file just
        // returns false.
        fs::remove(entry());
        if (c.contents)
            write_file(entry(), c.contents);
        auto enabled = store->is_enabled();
        ASSERT_TRUE(enabled.ok()) << c.description;
        EXPECT_EQ(enabled.value(), c.enabled) << c.description;
    }
}

TEST_F(XdgLaunchAtLogin, enable_switches_an_entry_the_desktop_turned_off_back_on)
{
    // Each pass writes an entry the desktop switched off and makes a fresh store. Enable must
    // rewrite the entry so that the switch no longer hides it.
    for (const char* switched_off : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
        write_file(entry(), std::string("[Desktop Entry]\nType=Application\nExec=\"/usr/bin/app\"\n") + switched_off);
        auto store = store_for("/usr/bin/app");
        ASSERT_EQ(store->is_enabled().value(), false) << switched_off;
        ASSERT_TRUE(store->enable().ok());
        EXPECT_EQ(store->is_enabled().value(), true) << switched_off;
    }
}

TEST_F(XdgLaunchAtLogin, falls_back_to_dot_config_in_home_when_xdg_config_home_is_unset_or_relative)
{
    setenv("HOME", root_.c_str(), 1);
    // The cast gives the list one element type, const char*. nullptr means the variable is unset;
    // the empty and relative values must be ignored the same way.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        if (xdg)
            setenv("XDG_CONFIG_HOME", xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        auto store = store_for("/usr/bin/app");
        ASSERT_TRUE(store->enable().ok());
        auto expected = root_ / ".config" / "autostart" / (std::string(kIdentifier) + ".desktop");
        EXPECT_TRUE(fs::exists(expected)) << (xdg ? xdg : "unset");
        // Disabling at the same fallback path checks that both calls resolve the folder alike, and
        // leaves no entry for the next pass.
        ASSERT_TRUE(store->disable().ok());
    }
}

TEST_F(XdgLaunchAtLogin, refuses_registrations_it_could_not_write_faithfully)
{
    struct Case {
        const char* description;
        Registration registration;
        const char* identifier;
    };
    // Each case must be refused at construction: a relative executable, a path whose bytes are not
    // UTF-8 text, an identifier that contains a slash, and an empty identifier.
    const Case cases[] = {
        {"relative path", {"N", "bin/app", {}}, kIdentifier},
        {"path not UTF-8", {"N", "/opt/\xff\xfe/app", {}}, kIdentifier},
        {"identifier with a slash", {"N", "/usr/bin/app", {}}, "../evil"},
        {"empty identifier", {"N", "/usr/bin/app", {}}, ""},
    };
    for (const auto& c : cases) {
        auto made = make_launch_at_login(c.registration, c.identifier);
        EXPECT_FALSE(made.ok()) << c.description;
    }
}

// The real peer: GIO parses the entry and starts the program it names, as a
// session does at login. Each program is a script that leaves a mark beside itself.
TEST_F(XdgLaunchAtLogin, paths_with_spaces_quotes_and_special_characters_start_the_right_program)
{
    struct Case {
        const char* folder;
        // GIO looks for the program before expanding "%%", so it refuses such an
        // entry although the quoting is the specified one; check the text only.
        bool gio_starts_it;
    };
    const Case cases[] = {
        {"plain", true},
        {"with space", true},
        {"say \"hi\"", true},
        {"it's", true},
        {"back\\slash", true},
        {"$HOME and `cmd`", true},
        {"100% %f", false},
        {"semi;colon & pipe|", true},
        {"Müvekkil Dosyaları", true},
        {"new\nline", true},
    };
    for (const auto& [folder, gio_starts_it] : cases) {
        // Every program file name holds a space, and the folder adds the case's special
        // characters. Each case gets its own folder and its own marker.
        auto program = root_ / "programs" / folder / "nirvel saklavar";
        fs::create_directories(program.parent_path());
        // "$0" is the script's own path, so the marker lands beside the exact program that ran,
        // not beside some other one.
        write_file(program, "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
        // Replaces the permission bits with rwx for the owner, which makes the script executable.
        fs::permissions(program, fs::perms::owner_all);

        auto store = store_for(program.string());
        ASSERT_TRUE(store->enable().ok()) << folder;
        // Checked for every case, including those GIO cannot start: the Exec line must parse back
        // to exactly one argument equal to the full path.
        EXPECT_EQ(exec_argv(entry()), std::vector<std::string>{program.string()}) << folder;
        if (!gio_starts_it)
            continue;

        g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(entry().c_str());
        ASSERT_NE(info, nullptr) << "GIO rejected the entry for " << folder;
        g_autoptr(GError) error = nullptr;
        ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
            << folder << ": " << (error ? error->message : "");
        auto mark = program.parent_path() / "started";
        // Launching does not wait for the program, so the test polls up to 200 times every 25 ms
        // (five seconds) and stops as soon as the marker appears.
        for (int i = 0; i < 200 && !fs::exists(mark); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        EXPECT_TRUE(fs::exists(mark)) << "the entry did not start " << program;
    }
}
