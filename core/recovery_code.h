#pragma once
// Recovery codes: 25 characters of Crockford base32 (125 random bits) written in
// five groups of five, e.g. "7K3QD-M0XA2-...". Easy to copy onto paper, far too
// many combinations to guess.
#include <optional>
#include <string>
#include <string_view>

namespace saklavar::core {

inline constexpr std::size_t RECOVERY_CODE_CHARACTERS = 25;

std::string generate_recovery_code();

// The canonical 25 characters of what a user typed: case, spaces and dashes do not
// matter, and the look-alikes O, I and L read as 0, 1 and 1. nullopt if it cannot
// be a recovery code.
std::optional<std::string> normalize_recovery_code(std::string_view typed);

} // namespace saklavar::core
