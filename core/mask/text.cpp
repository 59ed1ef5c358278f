/*
 * Decodes and encodes UTF-8 one code point at a time, and classifies and case-maps code points
 * with the Turkish dotted and dotless i rules. decode_at in the header handles ASCII itself and
 * passes lead bytes of 0x80 and above to decode_multibyte. Every string routine here steps through
 * text with it, and a malformed byte comes back as U+FFFD of size 1, so a scan always moves
 * forward. The string forms of turkish_lower, turkish_upper and skeleton decode each code point
 * and map it with the one-code-point form. The case forms re-encode the result with append_utf8,
 * while skeleton keeps one ASCII byte or nothing. No function keeps mutable state between calls.
 */
#include "text.h"

namespace saklavar::mask {

// Accepts only shortest-form sequences: lead bytes 0xC2–0xDF for two bytes (0xC0 and 0xC1 could
// only encode ASCII), three-byte results of at least 0x800 outside the surrogates 0xD800–0xDFFF,
// and four-byte results from 0x10000 to 0x10FFFF. Anything else, including a sequence cut off by
// the end of the text, yields U+FFFD with size 1, so the caller resumes at the very next byte.
Decoded decode_multibyte(std::string_view text, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    const std::size_t left = text.size() - pos;
    // A continuation byte has the form 10xxxxxx, and the test i < left keeps pos + i inside text,
    // so a truncated sequence fails here instead of reading past the end.
    const auto cont = [&](std::size_t i) { return i < left && (byte(pos + i) & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF && cont(1))
        return { static_cast<char32_t>(((b0 & 0x1F) << 6) | (byte(pos + 1) & 0x3F)), 2 };
    if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
        const char32_t cp = ((b0 & 0x0F) << 12) | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F);
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF))
            return { cp, 3 };
    }
    if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        const char32_t cp = ((b0 & 0x07) << 18) | ((byte(pos + 1) & 0x3F) << 12)
            | ((byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF)
            return { cp, 4 };
    }
    return { 0xFFFD, 1 };
}

// Requires pos > 0, because pos - 1 would wrap at 0. Steps back over at most three continuation
// bytes, the most a valid code point has, and never goes below index 0. Example: in "aç" (61 C3
// A7), pos 3 starts at 2, steps over A7 to 1, stops on the lead byte C3 and returns 1.
std::size_t previous_start(std::string_view text, std::size_t pos)
{
    std::size_t p = pos - 1;
    for (int steps = 0; p > 0 && steps < 3 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80; ++steps)
        --p;
    return p;
}

// ASCII bytes are skipped without decoding. A genuine U+FFFD in the text decodes with size 3, so
// only the size-1 replacement marks a malformed byte. Empty text counts as valid.
bool is_valid_utf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const Decoded d = decode_at(text, pos);
        if (d.cp == 0xFFFD && d.size == 1)
            return false;
        pos += d.size;
    }
    return true;
}

// Counts every byte that is not of the form 10xxxxxx, without decoding, so for valid UTF-8 the
// result equals the number of decode_at steps.
std::size_t count_code_points(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Picks the shortest form for the code point's range. The caller must pass a scalar value, because
// surrogates and values above 0x10FFFF are not checked. Example: U+0130 'İ' gives 0xC0 | (0x130 >>
// 6) = 0xC4, then 0x80 | 0x30 = 0xB0.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Latin-1 Supplement and Latin Extended-A cover every letter of Turkish and of the
// European names that appear in Turkish files; other scripts count as letters too.
bool is_letter_beyond_ascii(char32_t cp)
{
    // Below 0xC0, only ª, µ and º count as letters, and Latin-1 punctuation and symbols do not.
    if (cp < 0xC0)
        return cp == 0xAA || cp == 0xB5 || cp == 0xBA;
    // × and ÷ are the two non-letters inside the Latin-1 letter range.
    if (cp == 0xD7 || cp == 0xF7)
        return false;
    if (cp <= 0x24F || cp == 0x259) // 0x259: the Azerbaijani schwa ("Məmmədov")
        return true;
    if (cp >= 0x370 && cp <= 0x1FFF)
        return true; // Greek, Cyrillic, … (no case folding needed here)
    return false;
}

// Follows the block layout. Latin-1 capitals run from 0xC0 to 0xDE. In Extended-A, capitals and
// small letters alternate: capitals are even in 0x100–0x137 and 0x14A–0x177 and odd in
// 0x139–0x148, because the pairing shifts after the unpaired 0x138 and 0x149. Example: 0x15E 'Ş'
// is even, so upper, and 0x15F 'ş' is odd, so lower.
bool is_upper(char32_t cp)
{
    if (cp < 0x80)
        return cp >= U'A' && cp <= U'Z';
    if (cp >= 0xC0 && cp <= 0xDE)
        return cp != 0xD7;
    if (cp == 0x130)
        return true;
    if (cp == 0x131)
        return false;
    if (cp >= 0x100 && cp <= 0x137)
        return (cp & 1) == 0;
    if (cp >= 0x139 && cp <= 0x148)
        return (cp & 1) == 1;
    if (cp >= 0x14A && cp <= 0x177)
        return (cp & 1) == 0;
    if (cp >= 0x400 && cp <= 0x42F) // Cyrillic capitals: foreign parties' names ("Морозова")
        return true;
    // These are capitals that stand outside the alternating runs: Ÿ, Ź, Ż, Ž and Ə.
    return cp == 0x178 || cp == 0x179 || cp == 0x17B || cp == 0x17D || cp == 0x18F;
}

// Any letter that is_upper rejects counts as lower, including Greek letters, which is_upper never
// marks as upper.
bool is_lower(char32_t cp)
{
    return is_letter(cp) && !is_upper(cp);
}

// ASCII 'I' goes to dotless ı (0x131), not to 'i', and İ goes to 'i'. Other capitals are lowered
// by block offset: Latin-1 by +32, Cyrillic 0x410–0x42F by +0x20 and 0x400–0x40F by +0x50. Ÿ→ÿ and
// Ə→ə are fixed pairs. Any other capital that is_upper accepts takes +1, its small partner in the
// alternating runs (0x15E → 0x15F).
char32_t turkish_lower(char32_t cp)
{
    if (cp < 0x80) {
        if (cp == U'I')
            return 0x131;
        return (cp >= U'A' && cp <= U'Z') ? cp + 32 : cp;
    }
    if (cp == 0x130)
        return U'i';
    // Returns non-capitals and letters that is_upper does not know unchanged, which keeps the
    // final +1 away from them.
    if (!is_upper(cp))
        return cp;
    if (cp >= 0xC0 && cp <= 0xDE)
        return cp + 32;
    if (cp == 0x178)
        return 0xFF;
    if (cp == 0x18F)
        return 0x259;
    if (cp >= 0x410 && cp <= 0x42F)
        return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 0x50;
    return cp + 1;
}

// Works as the mirror of turkish_lower: 'i' → İ, ı → 'I', then fixed pairs and block offsets. In
// Extended-A, a small letter is recognised by checking that the code point before it is a capital
// whose turkish_lower is this one. So 0x15F 'ş' returns 0x15E, and a code point without such a
// partner is returned unchanged.
char32_t turkish_upper(char32_t cp)
{
    if (cp < 0x80) {
        if (cp == U'i')
            return 0x130;
        return (cp >= U'a' && cp <= U'z') ? cp - 32 : cp;
    }
    if (cp == 0x131)
        return U'I';
    if (cp == 0xFF)
        return 0x178;
    if (cp == 0x259)
        return 0x18F;
    if (cp >= 0x430 && cp <= 0x44F)
        return cp - 0x20;
    if (cp >= 0x450 && cp <= 0x45F)
        return cp - 0x50;
    // 0xF7 is ÷. ÿ (0xFF) was handled above, because its capital does not sit at −32.
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)
        return cp - 32;
    if (cp >= 0x100 && cp <= 0x17E && !is_upper(cp) && is_upper(cp - 1) && turkish_lower(cp - 1) == cp)
        return cp - 1;
    return cp;
}

namespace {
// The output can be longer than the input: 'I' (one byte) becomes ı (two bytes), and each
// malformed byte becomes a three-byte U+FFFD through the decoder. The reserve is therefore only a
// hint.
template <typename Map> std::string map_text(std::string_view text, Map map)
{
    std::string out;
    out.reserve(text.size() + 4);
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        append_utf8(out, map(d.cp));
        pos += d.size;
    }
    return out;
}
} // namespace

std::string turkish_lower(std::string_view text)
{
    return map_text(text, [](char32_t cp) { return turkish_lower(cp); });
}
std::string turkish_upper(std::string_view text)
{
    return map_text(text, [](char32_t cp) { return turkish_upper(cp); });
}

// ASCII is lowered and always kept, so digits and punctuation pass through, and 'I' becomes plain
// 'i' here, unlike in turkish_lower. Non-ASCII letters fold to a base letter through fixed cases,
// then through the Latin Extended-A and Cyrillic tables. A result of 0 means no skeleton.
char skeleton(char32_t cp)
{
    if (cp < 0x80) {
        if (cp >= U'A' && cp <= U'Z')
            return static_cast<char>(cp + 32);
        return static_cast<char>(cp);
    }
    switch (cp) {
    case 0xE7:
    case 0xC7:
        return 'c';
    case 0x11F:
    case 0x11E:
        return 'g';
    case 0x131:
    case 0x130:
        return 'i';
    case 0xF6:
    case 0xD6:
        return 'o';
    case 0x15F:
    case 0x15E:
        return 's';
    case 0xFC:
    case 0xDC:
        return 'u';
    case 0xE2:
    case 0xC2:
    case 0xE0:
    case 0xE1:
    case 0xC0:
    case 0xC1:
    case 0xE4:
    case 0xC4:
        return 'a';
    case 0xEE:
    case 0xCE:
    case 0xEC:
    case 0xED:
    case 0xCC:
    case 0xCD:
    case 0xEF:
        return 'i';
    case 0xFB:
    case 0xDB:
    case 0xF9:
    case 0xFA:
        return 'u';
    case 0xE9:
    case 0xC9:
    case 0xE8:
    case 0xC8:
    case 0xEA:
    case 0xEB:
    case 0x259:
    case 0x18F:
        return 'e';
    case 0xF3:
    case 0xF2:
    case 0xF4:
    case 0xD3:
    case 0xD2:
    case 0xD4:
    case 0xF5:
    case 0xD5:
    case 0xF8:
    case 0xD8:
        return 'o';
    case 0xCA:
    case 0xCB:
        return 'e';
    case 0xDA:
    case 0xD9:
        return 'u';
    case 0xE3:
    case 0xC3:
    case 0xE5:
    case 0xC5:
        return 'a';
    case 0xF1:
    case 0xD1:
        return 'n';
    case 0xFD:
    case 0xDD:
    case 0xFF:
        return 'y';
    default:
        break;
    }
    // Latin Extended-A: Balkan, Polish, Czech, Romanian names and transliterations with
    // macrons ("Petrović", "Hodžić", "Łukasz", "Ştefan", "Abdulkarīm"), read by their base letter.
    if (cp >= 0x100 && cp <= 0x17F) {
        // Indexed by cp − 0x100. A 0 entry gives the code point no skeleton, so the string form
        // drops it.
        static constexpr char kExtendedA[128] = {
            'a', 'a', 'a', 'a', 'a', 'a', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'd', 'd', // 100
            'd', 'd', 'e', 'e', 'e', 'e', 'e', 'e', 'e', 'e', 'e', 'e', 'g', 'g', 'g', 'g', // 110
            'g', 'g', 'g', 'g', 'h', 'h', 'h', 'h', 'i', 'i', 'i', 'i', 'i', 'i', 'i', 'i', // 120
            'i', 'i', 0, 0, 'j', 'j', 'k', 'k', 'k', 'l', 'l', 'l', 'l', 'l', 'l', 'l', // 130
            'l', 'l', 'l', 'n', 'n', 'n', 'n', 'n', 'n', 'n', 'n', 'n', 'o', 'o', 'o', 'o', // 140
            'o', 'o', 0, 0, 'r', 'r', 'r', 'r', 'r', 'r', 's', 's', 's', 's', 's', 's', // 150
            's', 's', 't', 't', 't', 't', 't', 't', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', // 160
            'u', 'u', 'u', 'u', 'w', 'w', 'y', 'y', 'y', 'z', 'z', 'z', 'z', 'z', 'z', 0, // 170
        };
        return kExtendedA[cp - 0x100];
    }
    switch (cp) {
    case 0x218: // Ș ș Ț ț: Romanian
    case 0x219:
        return 's';
    case 0x21A:
    case 0x21B:
        return 't';
    default:
        break;
    }
    // Cyrillic, transliterated so that names written in it meet the same lists and shapes
    // ("Екатерина Морозова" → "ekaterina morozova").
    if (cp >= 0x400 && cp <= 0x45F) {
        // а б в г д е ж з и й к л м н о п р с т у ф х ц ч ш щ ъ ы ь э ю я
        static constexpr char kCyrillic[32] = { 'a', 'b', 'v', 'g', 'd', 'e', 'z', 'z', 'i', 'i', 'k', 'l', 'm', 'n', 'o',
            'p', 'r', 's', 't', 'u', 'f', 'h', 'c', 'c', 's', 's', 0, 'i', 0, 'e', 'u', 'a' };
        // Capitals 0x410–0x42F share the table with their small letters at +0x20. The other
        // capitals, 0x400–0x40F, stay as they are, and only those listed in the switch below get a
        // letter.
        const char32_t c = cp >= 0x410 && cp <= 0x42F ? cp + 0x20 : cp;
        if (c >= 0x430 && c <= 0x44F)
            return kCyrillic[c - 0x430];
        switch (c) {
        case 0x400: // Ѐ Ё Є ѐ ё є
        case 0x401:
        case 0x404:
        case 0x450:
        case 0x451:
        case 0x454:
            return 'e';
        case 0x406: // І Ї і ї
        case 0x407:
        case 0x456:
        case 0x457:
            return 'i';
        default:
            return 0;
        }
    }
    return 0;
}

// A code point whose skeleton is 0 is skipped, so non-ASCII symbols and unmapped scripts vanish.
// Each code point consumes at least one byte and adds at most one, so the output never outgrows
// the reserve. Example: "Şık" becomes "sik".
std::string skeleton(std::string_view word)
{
    std::string out;
    out.reserve(word.size());
    for (std::size_t pos = 0; pos < word.size();) {
        const Decoded d = decode_at(word, pos);
        if (const char c = skeleton(d.cp))
            out += c;
        pos += d.size;
    }
    return out;
}

} // namespace saklavar::mask
