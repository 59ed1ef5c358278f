/*
 * Checks and repairs UTF-8 by walking the bytes one sequence at a time with sequence_length, which
 * both public functions share. is_valid_utf8 stops at the first byte that does not start a
 * well-formed sequence. replace_invalid_utf8 writes U+FFFD for that byte and moves on by one byte.
 */
#include "update/utf8_text.h"

#include <cstdint>

namespace saklavar::update {
namespace {

// Length of the well-formed sequence at `i`, or 0 (overlong forms, surrogates
// and values beyond U+10FFFF are not well-formed).
std::size_t sequence_length(std::string_view bytes, std::size_t i)
{
    auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // An ASCII byte returns 1. A continuation byte, an invalid lead byte, or a sequence cut off by
    // the end of the text returns 0.
    if (length <= 1 || i + length > bytes.size())
        return length == 1 ? 1 : 0;
    std::uint32_t cp = length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        auto cc = static_cast<unsigned char>(bytes[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Example: C0 80 decodes to 0, but a two-byte form must be at least 0x80, so it is refused as
    // overlong.
    if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        auto length = sequence_length(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (auto length = sequence_length(bytes, i)) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            // Only one byte is skipped, so a truncated E2 82 at the end of the text becomes two
            // U+FFFD.
            ++i;
        }
    }
    return out;
}

} // namespace saklavar::update
