#pragma once
// The one command the host offers its page: the core's /health answer, asked
// from the host side.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/constants.h"
#include "common/result.h"
#include "shell/app.h"
#include "shell/grant_table.h"

namespace saklavar {

inline constexpr const char* CORE_HEALTH_COMMAND = "core_health";

// GET http://127.0.0.1:<port>/health with a fresh client and a 3-second limit on
// the whole request; any status counts, the body must be one JSON value.
Result<nlohmann::json> core_health(std::uint16_t port = CORE_PORT);

// The program's command dispatcher: `core_health` and nothing else.
std::optional<Result<nlohmann::json>> handle_command(shell::AppHandle& app, const shell::Invocation& call);

// The grant table compiled from config/capabilities/.
shell::GrantTable make_grant_table();

} // namespace saklavar
