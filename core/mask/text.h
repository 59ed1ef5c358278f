#pragma once
// UTF-8 decoding and Turkish-aware case handling for the masking scanner.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace saklavar::mask {

struct Decoded {
    char32_t cp; // U+FFFD for a malformed sequence
    std::size_t size; // bytes consumed, at least 1
};

// decode_at() for a lead byte of 0x80 or above.
Decoded decode_multibyte(std::string_view text, std::size_t pos);
// Decodes the code point starting at text[pos]; pos must be < text.size(). ASCII inline:
// the scanner decodes around nearly every word and number.
inline Decoded decode_at(std::string_view text, std::size_t pos)
{
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80)
        return { b0, 1 };
    return decode_multibyte(text, pos);
}
// Start of the code point that ends right before pos (pos > 0).
std::size_t previous_start(std::string_view text, std::size_t pos);
bool is_valid_utf8(std::string_view text);
std::size_t count_code_points(std::string_view text);
void append_utf8(std::string& out, char32_t cp);

// is_letter() for code points from 0x80 on.
bool is_letter_beyond_ascii(char32_t cp);
inline bool is_letter(char32_t cp)
{
    if (cp < 0x80)
        return (cp | 0x20) >= U'a' && (cp | 0x20) <= U'z';
    return is_letter_beyond_ascii(cp);
}
bool is_upper(char32_t cp);
bool is_lower(char32_t cp);
inline bool is_digit(char32_t cp)
{
    return cp >= U'0' && cp <= U'9';
}

// Turkish lower case: I -> ı, İ -> i, everything else by its ordinary pairing.
char32_t turkish_lower(char32_t cp);
// Turkish upper case: i -> İ, ı -> I.
char32_t turkish_upper(char32_t cp);
std::string turkish_lower(std::string_view text);
std::string turkish_upper(std::string_view text);

// Lower-case ASCII "skeleton" of a letter: ş->s, ğ->g, ı/İ/I->i, ç->c, ö->o, ü->u, â->a …
// Used where people write the same word with or without Turkish letters ("MERSIS", "Dogum").
// Returns 0 for code points that have no ASCII skeleton.
char skeleton(char32_t cp);
// Skeleton of a whole word; non-letters are kept only when ASCII.
std::string skeleton(std::string_view word);

} // namespace saklavar::mask
