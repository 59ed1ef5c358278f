#pragma once
// GET /health, POST /setup, /unlock, /lock and /recover.
#include "core/core_server.h"
#include "core/vault_service.h"

namespace saklavar::core {

void register_vault_routes(CoreServer& server, VaultService& vault);

} // namespace saklavar::core
