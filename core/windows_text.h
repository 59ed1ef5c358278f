#pragma once
#include <cstdint>
#include <string>

#include "common/windows_text.h"

namespace saklavar::core {

// "<what>: <the system's message for code>", the message as the system words it.
std::string system_error_text(const std::string& what, std::uint32_t code);

} // namespace saklavar::core
