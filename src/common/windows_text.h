#pragma once
// Text at the Win32 boundary: the API speaks UTF-16, our code speaks UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace saklavar {

std::string utf8_from_wide(std::wstring_view text);
std::wstring wide_from_utf8(std::string_view text);

// The system's own message for an error code without its trailing line break;
// empty when the system has none.
std::string system_message(std::uint32_t code);

} // namespace saklavar
