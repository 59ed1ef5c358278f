#pragma once

namespace saklavar::core {

// The whole life of the core process. Returns the exit status when the core
// cannot start (1, or 2 for a bad NRV_AGENT_PORT); after an orderly end it locks
// the vault and ends the process itself with status 0.
int run_core();

} // namespace saklavar::core
