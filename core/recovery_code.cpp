/*
 * Makes recovery codes from a 32-symbol alphabet using libsodium's uniform random pick, and turns
 * a typed code back into its canonical characters. Generation puts a dash between groups of five.
 * Normalising drops dashes and spaces and folds case and look-alike letters. It accepts exactly
 * RECOVERY_CODE_CHARACTERS symbols.
 */
#include "core/recovery_code.h"

#include <sodium.h>

#include <array>
#include <cstdint>

namespace saklavar::core {
namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::size_t kGroup = 5;

// Uppercasing comes first, so lowercase o, i and l also fold to digits; U or any punctuation is
// outside the alphabet and rejects the code.
std::optional<char> canonical_character(char c)
{
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O')
        return '0';
    if (c == 'I' || c == 'L')
        return '1';
    if (kAlphabet.find(c) == std::string_view::npos)
        return std::nullopt;
    return c;
}

} // namespace

std::string generate_recovery_code()
{
    std::string code;
    code.reserve(RECOVERY_CODE_CHARACTERS + RECOVERY_CODE_CHARACTERS / kGroup);
    for (std::size_t i = 0; i < RECOVERY_CODE_CHARACTERS; ++i) {
        // A dash goes before i = 5, 10, 15 and 20, giving 25 symbols and four dashes, which the
        // reserve above allows for.
        if (i > 0 && i % kGroup == 0)
            code.push_back('-');
        code.push_back(kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))]);
    }
    return code;
}

std::optional<std::string> normalize_recovery_code(std::string_view typed)
{
    std::string canonical;
    canonical.reserve(RECOVERY_CODE_CHARACTERS);
    for (char c : typed) {
        if (c == '-' || c == ' ')
            continue;
        auto mapped = canonical_character(c);
        // Stops at the first symbol beyond the 25th instead of reading the rest.
        if (!mapped || canonical.size() == RECOVERY_CODE_CHARACTERS)
            return std::nullopt;
        canonical.push_back(*mapped);
    }
    if (canonical.size() != RECOVERY_CODE_CHARACTERS)
        return std::nullopt;
    return canonical;
}

} // namespace saklavar::core
