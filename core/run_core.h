#pragma once

namespace saklavar::core {

// The whole life of the core process; returns its exit status
// (0 after an orderly end, 1 when it cannot start, 2 for a bad NRV_AGENT_PORT).
int run_core();

} // namespace saklavar::core
