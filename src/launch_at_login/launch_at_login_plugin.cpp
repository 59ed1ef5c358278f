/*
 * Exposes the platform launch-at-login store as a shell plugin named "autostart". initialise reads
 * the host configuration, asks the injected path source for the executable and builds the store.
 * invoke then sends each command to that store and returns JSON null, or a boolean for is_enabled.
 */
#include "launch_at_login/launch_at_login_plugin.h"

#include "launch_at_login/launch_at_login.h"

namespace saklavar::launch_at_login {
namespace {

constexpr std::string_view kNamespace = "autostart";

class LaunchAtLoginPlugin final : public shell::Plugin {
public:
    explicit LaunchAtLoginPlugin(ExecutablePathSource executable_path)
        : executable_path_(std::move(executable_path))
    {
    }

    std::string_view name() const override { return kNamespace; }

    std::vector<std::string> commands() const override { return {"enable", "disable", "is_enabled"}; }

    Result<void> initialise(shell::PluginHost& host) override
    {
        const auto& config = host.config();
        // The entry is named after the product and passes no arguments; the identifier goes to the
        // store separately.
        Registration registration{
            .entry_name = config.product_name,
            .executable_path = TRY(executable_path_()),
            .arguments = {},
        };
        // If the path source or the store fails, store_ stays null and the error is returned to
        // the caller.
        store_ = TRY(make_launch_at_login(std::move(registration), config.identifier));
        return {};
    }

    Result<nlohmann::json> invoke(shell::PluginHost&, const shell::Invocation& call) override
    {
        // Reached when initialise never ran or failed.
        if (!store_)
            return make_error("the autostart facility is not set up");
        if (call.command == "enable") {
            TRY_VOID(store_->enable());
            return nlohmann::json(nullptr);
        }
        if (call.command == "disable") {
            TRY_VOID(store_->disable());
            return nlohmann::json(nullptr);
        }
        if (call.command == "is_enabled")
            return nlohmann::json(TRY(store_->is_enabled()));
        // Any other name, including case variants, ends here.
        return make_error("the autostart facility has no command \"" + call.command + "\"");
    }

private:
    ExecutablePathSource executable_path_;
    // Set once by initialise(), before any worker thread can invoke a command.
    std::unique_ptr<LaunchAtLogin> store_;
};

} // namespace

std::unique_ptr<shell::Plugin> make_launch_at_login_plugin(ExecutablePathSource executable_path)
{
    return std::make_unique<LaunchAtLoginPlugin>(std::move(executable_path));
}

} // namespace saklavar::launch_at_login

namespace saklavar {

std::unique_ptr<shell::Plugin> make_launch_at_login_plugin()
{
    // Binds the real path lookup for the running platform.
    return launch_at_login::make_launch_at_login_plugin(launch_at_login::current_executable_path);
}

} // namespace saklavar
