#pragma once
// POST /mask and POST /unmask: masking with placeholders kept in the vault's
// "masking" section, so a value keeps its placeholder across requests and restarts.
#include "core/core_server.h"
#include "core/vault_service.h"

#include <memory>

namespace saklavar::core {

class MaskingState;

// Keeps the decoded placeholder table between requests and wipes it soon after the
// vault is locked; must outlive the server's request threads.
class MaskRoutes final {
public:
    explicit MaskRoutes(VaultService& vault);
    ~MaskRoutes();
    MaskRoutes(const MaskRoutes&) = delete;
    MaskRoutes& operator=(const MaskRoutes&) = delete;

    MaskingState& state() { return *state_; }

private:
    std::unique_ptr<MaskingState> state_;
};

[[nodiscard]] std::unique_ptr<MaskRoutes> register_mask_routes(CoreServer& server, VaultService& vault);

} // namespace saklavar::core
