/*
 * Tests how the vault folder is chosen from the environment and what permissions a folder made by
 * create_private_folder gets. The first test runs one row at a time, and each row sets
 * NRV_KASA_DIR, XDG_DATA_HOME and HOME through a ScopedEnvironment that puts the variables back
 * when the row ends. The second test works in a scratch folder.
 */
#include "core/vault_location.h"

#include "vault_test_support.h"

#include <saklavar/app_identity.h>

#include <sys/stat.h>

namespace saklavar::core {
namespace {

// Sets or unsets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    // Saves the earlier value before changing it. A null value unsets the variable, so a row can
    // test an absent variable separately from an empty one.
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        // The pointer from getenv may go stale after the next setenv, so the value is copied into
        // a string at once.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Restores in reverse order, so a name that was set twice ends up with its value from
        // before the first set.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(VaultLocation, follows_the_override_then_xdg_then_home)
{
    // The suffix expected under a data root, as in "/x/data/" + kasa. The override row expects its
    // path as given, with no suffix.
    const std::string kasa = std::string(identity::kIdentifier) + "/kasa";
    // The rows show that an empty override counts as unset. An empty or relative XDG_DATA_HOME
    // falls back to HOME/.local/share.
    const struct {
        const char* override_dir;
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        { "/tmp/kasam", "/x/data", "/home/ayse", "/tmp/kasam" },
        { nullptr, "/x/data", "/home/ayse", "/x/data/" + kasa },
        { "", "/x/data", "/home/ayse", "/x/data/" + kasa },
        { nullptr, nullptr, "/home/ayse", "/home/ayse/.local/share/" + kasa },
        { nullptr, "", "/home/ayse", "/home/ayse/.local/share/" + kasa },
        { nullptr, "relative/data", "/home/ayse", "/home/ayse/.local/share/" + kasa },
    };
    for (const auto& c : cases) {
        ScopedEnvironment env;
        // All three variables are set on every row, even to null, so nothing leaks in from the
        // machine's own environment.
        env.set("NRV_KASA_DIR", c.override_dir);
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        auto folder = vault_folder_from_environment();
        ASSERT_TRUE(folder.ok());
        EXPECT_EQ(folder->string(), c.expected);
    }
}

TEST(VaultLocation, a_folder_it_creates_is_private)
{
    testing::ScratchFolder scratch;
    // "a" does not exist yet, so the call must also create the missing parent.
    const auto folder = scratch.path() / "a" / "kasa";
    ASSERT_TRUE(create_private_folder(folder).ok());
    struct stat info { };
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // Masks off the file-type bits and expects owner read, write and search, with nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(create_private_folder(folder).ok()) << "an existing folder is fine";
}

} // namespace
} // namespace saklavar::core
