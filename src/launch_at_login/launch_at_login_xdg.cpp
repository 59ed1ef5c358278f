// Launch at login on freedesktop desktops: a per-user XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop. Present and not switched off
// by the desktop's own keys means on.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "launch_at_login/desktop_entry_text.h"
#include "common/file_descriptor.h"
#include "launch_at_login/launch_at_login.h"

namespace saklavar::launch_at_login {
namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }



struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

Result<std::string> config_home()
{
    // Relative values are invalid by the base-directory rules and must be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::string(home) + "/.config";
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return std::string(entry->pw_dir) + "/.config";
    return make_error("cannot find the user's configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
}

Result<void> make_directory(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return {};
    return make_error("cannot create the folder " + path + ": " + errno_text(errno));
}

Result<void> write_all(int fd, const std::string& text, const std::string& path)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return make_error("cannot write " + path + ": " + errno_text(errno));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Written beside the target and renamed over it, so a reader (or a crash) sees
// either the old entry or the whole new one, never half a file.
Result<void> replace_file_atomically(const std::string& directory, const std::string& path,
                                     const std::string& contents)
{
    std::string temporary = path + ".XXXXXX";
    FileDescriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0)
        return make_error("cannot create a file in " + directory + ": " + errno_text(errno));
    auto discard = [&](Error error) {
        ::unlink(temporary.c_str());
        return error;
    };
    if (::fchmod(fd.get(), 0644) != 0)
        return discard(make_error("cannot set the permissions of " + temporary + ": " + errno_text(errno)));
    if (auto written = write_all(fd.get(), contents, temporary); !written)
        return discard(make_error(written.error()));
    if (::fsync(fd.get()) != 0)
        return discard(make_error("cannot write " + temporary + ": " + errno_text(errno)));
    if (fd.close() != 0)
        return discard(make_error("cannot write " + temporary + ": " + errno_text(errno)));
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return discard(make_error("cannot replace " + path + ": " + errno_text(errno)));
    // Make the rename itself durable; a failure here loses nothing already visible.
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}

// A boolean key the desktop sets; absent or unreadable counts as its default.
bool desktop_boolean(GKeyFile* file, const char* key, bool fallback)
{
    GError* error = nullptr;
    gboolean value = g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, key, &error);
    if (error) {
        g_error_free(error);
        return fallback;
    }
    return value;
}

class XdgLaunchAtLogin final : public LaunchAtLogin {
public:
    XdgLaunchAtLogin(Registration registration, std::string identifier)
        : registration_(std::move(registration)), file_name_(std::move(identifier) + ".desktop")
    {
    }

    Result<void> enable() override
    {
        auto config = TRY(config_home());
        auto directory = config + "/autostart";
        TRY_VOID(make_directory(config));
        TRY_VOID(make_directory(directory));
        return replace_file_atomically(directory, directory + "/" + file_name_, entry_text());
    }

    Result<void> disable() override
    {
        auto path = TRY(entry_path());
        if (::unlink(path.c_str()) == 0)
            return {};
        if (errno == ENOENT)
            return make_error("launch at login is not enabled: " + path + " does not exist");
        return make_error("cannot remove " + path + ": " + errno_text(errno));
    }

    Result<bool> is_enabled() override
    {
        auto path = TRY(entry_path());
        std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
        // Missing, unreadable or malformed: the session would not start it either.
        if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr))
            return false;
        if (desktop_boolean(file.get(), G_KEY_FILE_DESKTOP_KEY_HIDDEN, false))
            return false;
        return desktop_boolean(file.get(), "X-GNOME-Autostart-enabled", true);
    }

private:
    Result<std::string> entry_path() const
    {
        auto config = TRY(config_home());
        return config + "/autostart/" + file_name_;
    }

    std::string entry_text() const
    {
        // A fresh entry on purpose: rewriting drops any Hidden or
        // X-GNOME-Autostart-enabled key that switched an earlier one off.
        return "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=" +
               escape_desktop_string(registration_.entry_name) +
               "\n"
               "Exec=" +
               desktop_exec_value(registration_.executable_path, registration_.arguments) + "\n";
    }

    Registration registration_;
    std::string file_name_;
};

bool is_valid_utf8(const std::string& text) { return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr); }

} // namespace

Result<std::unique_ptr<LaunchAtLogin>> make_launch_at_login(Registration registration,
                                                            std::string_view identifier)
{
    if (identifier.empty() || identifier == "." || identifier == ".." ||
        identifier.find('/') != std::string_view::npos || identifier.find('\0') != std::string_view::npos)
        return make_error("invalid application identifier for an autostart entry: \"" +
                          std::string(identifier) + "\"");
    if (registration.executable_path.empty() || registration.executable_path.front() != '/')
        return make_error("the executable path must be absolute: \"" + registration.executable_path + "\"");
    // Desktop entries are UTF-8 text; a path that is not cannot be written faithfully.
    if (!is_valid_utf8(registration.executable_path) || !is_valid_utf8(registration.entry_name))
        return make_error("the executable path or entry name is not valid UTF-8 and cannot be written "
                          "into an autostart entry: " +
                          registration.executable_path);
    for (const auto& argument : registration.arguments)
        if (!is_valid_utf8(argument))
            return make_error("an argument is not valid UTF-8 and cannot be written into an autostart entry");
    return std::unique_ptr<LaunchAtLogin>(
        std::make_unique<XdgLaunchAtLogin>(std::move(registration), std::string(identifier)));
}

Result<std::string> current_executable_path()
{
    std::error_code error;
    // /proc/self/exe resolves symbolic links; canonical() fails for a deleted binary
    // ("... (deleted)"), which is right: that path could not be started again.
    auto path = std::filesystem::canonical("/proc/self/exe", error);
    if (error)
        return make_error("cannot determine the program's executable path: " + error.message());
    return path.string();
}

} // namespace saklavar::launch_at_login
