#pragma once
#include "core/kdf.h"

#include <cstddef>

namespace saklavar::core {

// The whole life of the core process. Returns the exit status when the core
// cannot start (1, or 2 for a bad NRV_AGENT_PORT); after an orderly end it locks
// the vault and ends the process itself with status 0.
struct CoreOptions {
    // What new vaults get; the shipped program always uses `calibrated`.
    KdfStrength new_vaults = KdfStrength::calibrated;
    // Whether a connection whose owner the system cannot name is served. The
    // shipped program never serves one. Wine's TCP table names no owning
    // process, so the Windows test build, run under Wine, has to.
    bool serve_untraced_peers = false;
    // Test build only: fold the journal into the vault file after this many
    // records (0 keeps the normal limits), so crash tests reach folds quickly.
    std::size_t journal_fold_records = 0;
};
int run_core(const CoreOptions& options);

} // namespace saklavar::core
