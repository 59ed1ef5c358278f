/*
 * Converts between Windows code page 1254 bytes and Unicode code points. Bytes below 0x80 are
 * ASCII, 0x80 to 0x9F come from `kHigh`, and the rest are Latin-1 with six bytes swapped for
 * Turkish letters by `turkish_letter`. `to_code_page_1254` searches the same two tables in
 * reverse.
 */
#include "core/documents/turkish_code_page.h"

namespace saklavar::documents {
namespace {

// 0x80–0x9F, where the code page differs from Latin-1 the most.
constexpr char32_t kHigh[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178 };

// 0xA0–0xFF is Latin-1 but for the six Turkish letters.
char32_t turkish_letter(std::uint8_t byte)
{
    switch (byte) {
    case 0xD0: return 0x011E; // Ğ
    case 0xDD: return 0x0130; // İ
    case 0xDE: return 0x015E; // Ş
    case 0xF0: return 0x011F; // ğ
    case 0xFD: return 0x0131; // ı
    case 0xFE: return 0x015F; // ş
    default: return byte;
    }
}

} // namespace

char32_t from_code_page_1254(std::uint8_t byte)
{
    if (byte < 0x80)
        return byte;
    if (byte < 0xA0)
        return kHigh[byte - 0x80];
    return turkish_letter(byte);
}

std::optional<std::uint8_t> to_code_page_1254(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<std::uint8_t>(cp);
    // A linear search is enough for 32 entries.
    for (unsigned i = 0; i < 32; ++i)
        if (kHigh[i] == cp)
            return static_cast<std::uint8_t>(0x80 + i);
    // A Latin-1 code point keeps its own byte only when that byte is not one of the six swapped
    // ones. U+00D0 fails here because byte 0xD0 reads as U+011E.
    if (cp >= 0xA0 && cp <= 0xFF && turkish_letter(static_cast<std::uint8_t>(cp)) == cp)
        return static_cast<std::uint8_t>(cp);
    // A Turkish letter is found by trying the six swapped bytes. U+011E gives 0xD0, and a code
    // point found nowhere gives `nullopt`.
    for (unsigned byte : { 0xD0, 0xDD, 0xDE, 0xF0, 0xFD, 0xFE })
        if (turkish_letter(static_cast<std::uint8_t>(byte)) == cp)
            return static_cast<std::uint8_t>(byte);
    return std::nullopt;
}

} // namespace saklavar::documents
