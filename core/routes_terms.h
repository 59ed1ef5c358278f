#pragma once
// GET /terms, POST /terms and POST /terms/remove: the user's own always-mask and
// never-mask terms, kept encrypted in the vault's "terms" section and applied by /mask.
#include "common/result.h"
#include "core/core_server.h"
#include "core/vault.h"
#include "core/vault_service.h"
#include "custom_terms.h"

#include <string_view>

namespace saklavar::core {

inline constexpr std::string_view TERMS_SECTION = "terms";

// The open vault's terms, decoded afresh for each request: no copy outlives it, so
// locking (which wipes the vault's sections) leaves none of them in memory.
[[nodiscard]] Result<mask::CustomTerms> read_terms(Vault& vault);

void register_terms_routes(CoreServer& server, VaultService& vault);

} // namespace saklavar::core
