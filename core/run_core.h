#pragma once
#include "core/kdf.h"

namespace saklavar::core {

// The whole life of the core process. Returns the exit status when the core
// cannot start (1, or 2 for a bad NRV_AGENT_PORT); after an orderly end it locks
// the vault and ends the process itself with status 0. `strength` is what new
// vaults get; the shipped program always passes `calibrated`.
int run_core(KdfStrength strength);

} // namespace saklavar::core
