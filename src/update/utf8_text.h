#pragma once
// UTF-8 checks for texts that arrive as bytes (decoded base64, program arguments).
#include <string>
#include <string_view>

namespace saklavar::update {

bool is_valid_utf8(std::string_view bytes);

// Every byte that does not start a well-formed sequence becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

} // namespace saklavar::update
