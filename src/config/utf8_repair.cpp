#include "config/utf8_repair.h"

#include <cstdint>

namespace saklavar::config {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `i`, or the length of the maximal
// prefix of one (at least 1) negated, following the Unicode table of
// well-formed byte sequences.
int sequence_length(std::string_view s, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    int needed;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        needed = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        needed = 2;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        needed = 3;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return -1;
    }
    int taken = 1;
    for (int k = 0; k < needed; ++k) {
        std::size_t at = i + 1 + static_cast<std::size_t>(k);
        if (at >= s.size())
            return -taken;
        std::uint8_t b = byte(at);
        bool in_range = (k == 0) ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        if (!in_range)
            return -taken;
        ++taken;
    }
    return taken;
}

} // namespace

std::string repair_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t valid_from = 0; // start of the run of well-formed bytes not yet copied
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        int length = sequence_length(bytes, i);
        if (length > 0) {
            i += static_cast<std::size_t>(length);
            continue;
        }
        out.append(bytes.substr(valid_from, i - valid_from));
        out.append(kReplacement);
        i += static_cast<std::size_t>(-length);
        valid_from = i;
    }
    out.append(bytes.substr(valid_from));
    return out;
}

} // namespace saklavar::config
