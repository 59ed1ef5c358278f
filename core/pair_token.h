#pragma once
// The pairing token: 32 random bytes as 64 lower-case hex characters, new at every
// start. Only a caller that read /health (our page, the host) can send it back.
#include <string>
#include <string_view>

namespace saklavar::core {

std::string generate_pair_token();
// Constant-time comparison, so timing reveals nothing about the expected token.
bool pair_token_matches(std::string_view expected, std::string_view presented);

} // namespace saklavar::core
