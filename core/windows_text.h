#pragma once
// Text at the Win32 boundary: the API speaks UTF-16, our messages are UTF-8.
#include <cstdint>
#include <string>

namespace saklavar::core {

std::string utf8_from_wide(const std::wstring& text);
std::wstring wide_from_utf8(const std::string& text);

// "<what>: <the system's message for code>", the message as the system words it.
std::string system_error_text(const std::string& what, std::uint32_t code);

} // namespace saklavar::core
