/*
 * Turns bytes and numbers into text that a C++ compiler reads back as exactly the same value, for
 * splicing into generated sources.
 */
#include "saklavar_gen/cpp_literal.h"

#include <cstdio>

namespace saklavar::gen {

std::string cpp_string_literal(std::string_view bytes)
{
    std::string out = "\"";
    out.reserve(bytes.size() + 2);
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out += static_cast<char>(c);
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    out += '"';
    return out;
}

std::string cpp_byte_list(std::span<const std::uint8_t> bytes)
{
    std::string out;
    // Each byte takes five characters plus one separator, and a new line starts every 16 bytes.
    out.reserve(bytes.size() * 6);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char item[8];
        std::snprintf(item, sizeof item, "0x%02x,", bytes[i]);
        out += (i % 16 == 0) ? "\n    " : " ";
        out += item;
    }
    out += '\n';
    return out;
}

std::string cpp_double_literal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    std::string out = text;
    // "%.17g" prints 460 as "460", so ".0" is appended; 'e' covers exponent forms and 'n' covers
    // "nan" and "inf".
    if (out.find_first_of(".eEn") == std::string::npos)
        out += ".0";
    return out;
}

} // namespace saklavar::gen
