/*
 * Checks whether strings have the length, character class and check digits of Turkish identity and
 * tax numbers, IBANs, payment cards and Turkish phone numbers. Each validator rejects on length or
 * character class first, then computes a checksum or tests issuer and area prefixes. The
 * anonymous-namespace helpers parse digits and hold the IBAN country list. iban_length turns that
 * list into a 26 × 26 lookup table on first use, and nothing else keeps state.
 */
#include "validators.h"

#include <array>
#include <cstdint>

namespace saklavar::mask {
namespace {

// An empty string is not all digits, so every validator that relies on this check rejects empty
// input.
bool all_digits(std::string_view s)
{
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

// The caller has already checked that c is between '0' and '9'.
int digit(char c)
{
    return c - '0';
}

// Reads up to n leading digits as a number, and a shorter string yields its whole value: "41" with
// n = 6 gives 41.
int prefix_number(std::string_view digits, std::size_t n)
{
    int value = 0;
    for (std::size_t i = 0; i < n && i < digits.size(); ++i)
        value = value * 10 + digit(digits[i]);
    return value;
}

struct IbanCountry {
    char code[3];
    int length;
};

// Registry lengths of the IBAN countries (SWIFT IBAN registry).
constexpr IbanCountry kIbanCountries[] = {
    { "AD", 24 },
    { "AE", 23 },
    { "AL", 28 },
    { "AT", 20 },
    { "AZ", 28 },
    { "BA", 20 },
    { "BE", 16 },
    { "BG", 22 },
    { "BH", 22 },
    { "BI", 27 },
    { "BR", 29 },
    { "BY", 28 },
    { "CH", 21 },
    { "CR", 22 },
    { "CY", 28 },
    { "CZ", 24 },
    { "DE", 22 },
    { "DJ", 27 },
    { "DK", 18 },
    { "DO", 28 },
    { "EE", 20 },
    { "EG", 29 },
    { "ES", 24 },
    { "FI", 18 },
    { "FK", 18 },
    { "FO", 18 },
    { "FR", 27 },
    { "GB", 22 },
    { "GE", 22 },
    { "GI", 23 },
    { "GL", 18 },
    { "GR", 27 },
    { "GT", 28 },
    { "HR", 21 },
    { "HU", 28 },
    { "IE", 22 },
    { "IL", 23 },
    { "IQ", 23 },
    { "IS", 26 },
    { "IT", 27 },
    { "JO", 30 },
    { "KW", 30 },
    { "KZ", 20 },
    { "LB", 28 },
    { "LC", 32 },
    { "LI", 21 },
    { "LT", 20 },
    { "LU", 20 },
    { "LV", 21 },
    { "LY", 25 },
    { "MC", 27 },
    { "MD", 24 },
    { "ME", 22 },
    { "MK", 19 },
    { "MN", 20 },
    { "MR", 27 },
    { "MT", 31 },
    { "MU", 30 },
    { "NI", 28 },
    { "NL", 18 },
    { "NO", 15 },
    { "OM", 23 },
    { "PK", 24 },
    { "PL", 28 },
    { "PS", 29 },
    { "PT", 25 },
    { "QA", 29 },
    { "RO", 24 },
    { "RS", 22 },
    { "RU", 33 },
    { "SA", 24 },
    { "SC", 31 },
    { "SD", 18 },
    { "SE", 24 },
    { "SI", 19 },
    { "SK", 24 },
    { "SM", 27 },
    { "SO", 23 },
    { "ST", 25 },
    { "SV", 28 },
    { "TL", 23 },
    { "TN", 24 },
    { "TR", 26 },
    { "UA", 29 },
    { "VA", 22 },
    { "VG", 24 },
    { "XK", 20 },
    { "YE", 30 },
    { "SY", 31 },
};

} // namespace

// The tenth digit is (7 × the sum of digits 1, 3, 5, 7, 9 − the sum of digits 2, 4, 6, 8) mod 10,
// and the eleventh is the sum of the first ten mod 10. Example 10000000146: odd = 2 and even = 0,
// so 14 mod 10 = 4 matches, and 1 + 1 + 4 = 6 matches.
bool is_valid_tckn(std::string_view d)
{
    if (d.size() != 11 || !all_digits(d) || d[0] == '0')
        return false;
    const int odd = digit(d[0]) + digit(d[2]) + digit(d[4]) + digit(d[6]) + digit(d[8]);
    const int even = digit(d[1]) + digit(d[3]) + digit(d[5]) + digit(d[7]);
    // The +10 step makes a negative difference positive. With odd 1 and even 36, 7 − 36 = −29, C++
    // % gives −9, and the step turns it into 1.
    const int tenth = ((odd * 7 - even) % 10 + 10) % 10;
    if (tenth != digit(d[9]))
        return false;
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += digit(d[i]);
    return sum % 10 == digit(d[10]);
}

// Each of the first nine digits is shifted by 9 − i mod 10, then weighted by 2^(9−i) mod 9. A
// non-zero shifted digit whose product is a multiple of 9 counts as 9. The check digit is (10 −
// sum mod 10) mod 10. Example 0000000001: the weights come to 9, 5, 5, 6, 7, 1, 6, 8, 2, the sum
// is 49, and the check digit is 1.
bool is_valid_vkn(std::string_view d)
{
    if (d.size() != 10 || !all_digits(d))
        return false;
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        const int shifted = (digit(d[i]) + 9 - i) % 10;
        int weighted = (shifted * (1 << (9 - i))) % 9;
        if (shifted != 0 && weighted == 0)
            weighted = 9;
        sum += weighted;
    }
    return (10 - sum % 10) % 10 == digit(d[9]);
}

// Anything other than exactly two capitals yields 0.
int iban_length(std::string_view country)
{
    if (country.size() != 2)
        return 0;
    // Every two capitals a slot, filled once from the list.
    static const auto lengths = [] {
        std::array<std::uint8_t, 26 * 26> t {};
        for (const auto& c : kIbanCountries)
            t[static_cast<std::size_t>((c.code[0] - 'A') * 26 + (c.code[1] - 'A'))]
                = static_cast<std::uint8_t>(c.length);
        return t;
    }();
    // Characters below 'A' wrap to large values as unsigned char, and lower-case letters give 32
    // or more. The < 26 test therefore rejects both before the table is indexed.
    const auto a = static_cast<unsigned char>(country[0] - 'A');
    const auto b = static_cast<unsigned char>(country[1] - 'A');
    return a < 26 && b < 26 ? lengths[a * 26u + b] : 0;
}

bool is_valid_iban(std::string_view s)
{
    // Requiring at least 15 characters, the shortest length in the list, also makes sure s[2] and
    // s[3] exist. The length must equal the country's, so an unknown country, which has length 0,
    // always fails.
    if (s.size() < 15 || static_cast<int>(s.size()) != iban_length(s.substr(0, 2)))
        return false;
    if (s[2] < '0' || s[2] > '9' || s[3] < '0' || s[3] > '9')
        return false;
    // Rotate the first four characters to the end, letters count as 10..35, remainder mod 97.
    std::uint32_t rem = 0;
    // A letter adds two decimal digits at once (rem × 100), and since rem stays below 97 the
    // intermediate is at most 96 × 100 + 35 = 9635. Any character other than a digit or a capital
    // rejects the IBAN.
    for (std::size_t k = 0; k < s.size(); ++k) {
        const char c = s[(k + 4) % s.size()];
        if (c >= '0' && c <= '9') {
            rem = (rem * 10 + static_cast<std::uint32_t>(c - '0')) % 97;
        } else if (c >= 'A' && c <= 'Z') {
            rem = (rem * 100 + static_cast<std::uint32_t>(c - 'A' + 10)) % 97;
        } else {
            return false;
        }
    }
    // Only TR gets this extra test, so other countries may carry letters after the first four
    // characters.
    if (s[0] == 'T' && s[1] == 'R') { // TR: BBAN is all digits (5 bank, 1 reserve, 16 account)
        for (std::size_t k = 4; k < s.size(); ++k)
            if (s[k] < '0' || s[k] > '9')
                return false;
    }
    return rem == 1;
}

// Walks from the right, doubles every second digit and subtracts 9 from doubled values above 9.
// Example "59": 9 + (5 × 2 − 9) = 10, which passes. Empty input fails.
bool passes_luhn(std::string_view d)
{
    if (!all_digits(d))
        return false;
    int sum = 0;
    bool twice = false;
    for (std::size_t i = d.size(); i-- > 0;) {
        int v = digit(d[i]);
        if (twice) {
            v *= 2;
            if (v > 9)
                v -= 9;
        }
        sum += v;
        twice = !twice;
    }
    return sum % 10 == 0;
}

// Length, digits and Luhn are checked first. The issuer branches are then tried in order and the
// first prefix match decides. A card starting 65 is therefore judged as Discover and never reaches
// the catch-all for 50, 56–69 and a leading 6, which accepts any length from 12 to 19. Example: a
// 15-digit number starting with 4 can pass Luhn and still fail, since the Visa branch allows only
// 13, 16 or 19 digits.
bool is_valid_card(std::string_view d)
{
    const std::size_t n = d.size();
    if (n < 12 || n > 19 || !all_digits(d) || !passes_luhn(d))
        return false;
    const int p1 = prefix_number(d, 1), p2 = prefix_number(d, 2), p3 = prefix_number(d, 3);
    const int p4 = prefix_number(d, 4), p6 = prefix_number(d, 6);
    if (p1 == 4)
        return n == 13 || n == 16 || n == 19; // Visa
    if ((p2 >= 51 && p2 <= 55) || (p6 >= 222100 && p6 <= 272099))
        return n == 16; // Mastercard
    if (p2 == 34 || p2 == 37)
        return n == 15; // American Express
    if (p4 == 9792)
        return n == 16; // Troy
    if (p4 == 6011 || p2 == 65 || (p3 >= 644 && p3 <= 649))
        return n >= 16; // Discover
    if (p4 >= 3528 && p4 <= 3589)
        return n >= 16; // JCB
    if ((p3 >= 300 && p3 <= 305) || p2 == 36 || p2 == 38 || p2 == 39)
        return n >= 14; // Diners
    if (p2 == 62 || p2 == 81)
        return n >= 16; // UnionPay
    if (p2 == 50 || (p2 >= 56 && p2 <= 69) || p1 == 6)
        return true; // Maestro
    return false;
}

// Example 2125551234: the area is 212, the first digit 2 and the second 1, so it is accepted. A
// 444 number is refused before the geographic test, which it would otherwise pass. Mobiles must
// fall in 501–559, so any other number starting with 5 fails.
bool is_turkish_phone_number(std::string_view d)
{
    if (d.size() != 10 || !all_digits(d))
        return false;
    const int area = prefix_number(d, 3);
    if (d[0] == '5')
        return area >= 501 && area <= 559;
    if (area == 850)
        return true; // nationwide geographic-free numbers
    // Geographic area codes are 2x2–4x8 with a second digit of 1–8; 444 is a call-centre prefix.
    if (area == 444)
        return false;
    return (d[0] >= '2' && d[0] <= '4') && d[1] >= '1' && d[1] <= '8';
}

} // namespace saklavar::mask
