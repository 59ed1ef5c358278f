#pragma once
// GET /health, POST /setup, /unlock, /lock, /recover and /recovery-code.
#include "core/core_server.h"
#include "core/vault_service.h"

namespace saklavar::core {

void register_vault_routes(CoreServer& server, VaultService& vault);

} // namespace saklavar::core
