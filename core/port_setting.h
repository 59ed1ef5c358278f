#pragma once
// The port the core listens on, from NRV_AGENT_PORT.
#include "common/result.h"

#include <cstdint>

namespace saklavar::core {

// Unset: the fixed port 8791. Otherwise decimal digits only, 1-65535; anything
// else is an error whose text says what was wrong.
Result<std::uint16_t> port_from_setting(const char* value);

} // namespace saklavar::core
