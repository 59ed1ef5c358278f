#include "shell/child_process_plugin.h"

namespace saklavar::shell {
namespace {

class ChildProcessPlugin final : public Plugin {
public:
    std::string_view name() const override { return "shell"; }
    std::vector<std::string> commands() const override { return {"execute", "kill", "open", "spawn", "stdin_write"}; }
    Result<void> initialise(PluginHost&) override { return {}; }
    // Reached only through a grant, and this program grants none: running
    // programs or opening addresses on a page's behalf stays closed.
    Result<nlohmann::json> invoke(PluginHost&, const Invocation& call) override
    {
        return make_error("Command plugin:shell|" + call.command + " not allowed by ACL");
    }
};

} // namespace

std::unique_ptr<Plugin> make_child_process_plugin() { return std::make_unique<ChildProcessPlugin>(); }

} // namespace saklavar::shell
