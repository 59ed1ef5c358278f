/*
 * Makes a fresh pairing token from 32 random bytes written as hex, and checks a presented token
 * against it in constant time.
 */
#include "core/pair_token.h"

#include <sodium.h>

#include <array>

namespace saklavar::core {

std::string generate_pair_token()
{
    std::array<unsigned char, 32> random {};
    randombytes_buf(random.data(), random.size());
    // sodium_bin2hex writes a terminating NUL, so the buffer holds 65 characters. pop_back then
    // leaves exactly 64 hex digits.
    std::string hex(random.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    hex.pop_back();
    sodium_memzero(random.data(), random.size());
    return hex;
}

bool pair_token_matches(std::string_view expected, std::string_view presented)
{
    // An empty expected token matches nothing, not even an empty presented one.
    if (expected.empty() || expected.size() != presented.size())
        return false;
    return sodium_memcmp(expected.data(), presented.data(), expected.size()) == 0;
}

} // namespace saklavar::core
