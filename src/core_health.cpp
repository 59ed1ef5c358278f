/*
 * Routes a host command by name: core_health is answered by querying the core, and any other name
 * gets an empty optional.
 */
#include "core_health.h"

namespace saklavar {

std::optional<Result<nlohmann::json>> handle_command(shell::AppHandle&, const shell::Invocation& call)
{
    if (call.command == CORE_HEALTH_COMMAND)
        return core_health();
    return std::nullopt;
}

} // namespace saklavar
