/*
 * Reads a plain text file into UTF-8 and remembers its encoding, so `rewrite_txt` can change the
 * text and write it back the same way. `decode_text_file` tries the UTF-16 marks, then the UTF-8
 * mark, then bare UTF-8, and finally falls back to code page 1254, which accepts any byte.
 * `encode_text_file` reverses whichever choice was made.
 */
#include "core/documents/text_file.h"

#include "core/documents/turkish_code_page.h"
#include "text.h"

#include <algorithm>
#include <string_view>

namespace saklavar::documents {
namespace {

constexpr std::string_view kNotText = "Dosya bir metin dosyası (.txt) gibi görünmüyor ya da bozuk.";

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark)
{
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

Result<std::string> from_utf16(std::span<const std::uint8_t> bytes, bool little_endian)
{
    // An odd byte count after the mark leaves half a code unit, which cannot be decoded.
    if (bytes.size() % 2 != 0)
        return make_error(std::string(kNotText) + " (UTF-16 metnin son baytı eksik)");
    auto unit_at = [&](std::size_t i) -> char32_t {
        return little_endian ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1];
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t unit = unit_at(i);
        // A high surrogate followed by a low one forms a single code point. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 2 < bytes.size()) {
            const char32_t low = unit_at(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                mask::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone surrogate has no UTF-8 form, so it could not be written back.
        if (unit >= 0xD800 && unit <= 0xDFFF)
            return make_error(std::string(kNotText) + " (bozuk UTF-16)");
        mask::append_utf8(out, unit);
    }
    return out;
}

std::string to_utf16(std::string_view text, bool little_endian)
{
    std::string out;
    out.reserve(text.size() * 2 + 2);
    auto put = [&](char32_t unit) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += little_endian ? low : high;
        out += little_endian ? high : low;
    };
    // The byte order mark removed by `decode_text_file` is written again first, in the file's own
    // byte order.
    put(0xFEFF);
    for (std::size_t p = 0; p < text.size();) {
        const auto decoded = mask::decode_at(text, p);
        p += decoded.size;
        // Code points above the BMP are split back into a surrogate pair, the reverse of
        // `from_utf16`.
        if (decoded.cp >= 0x10000) {
            put(0xD800 + ((decoded.cp - 0x10000) >> 10));
            put(0xDC00 + ((decoded.cp - 0x10000) & 0x3FF));
        } else {
            put(decoded.cp);
        }
    }
    return out;
}

} // namespace

Result<DecodedText> decode_text_file(std::span<const std::uint8_t> bytes)
{
    if (starts_with(bytes, { 0xFF, 0xFE }))
        return DecodedText { TRY(from_utf16(bytes.subspan(2), true)), TextEncoding::utf16le };
    if (starts_with(bytes, { 0xFE, 0xFF }))
        return DecodedText { TRY(from_utf16(bytes.subspan(2), false)), TextEncoding::utf16be };
    // Text never holds NUL; a file that does is binary (or UTF-16 without its mark).
    if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end())
        return make_error(std::string(kNotText));
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (starts_with(bytes, { 0xEF, 0xBB, 0xBF })) {
        // The mark is stripped from the text given to the rewriter and added back by
        // `encode_text_file`.
        if (!mask::is_valid_utf8(raw.substr(3)))
            return make_error(std::string(kNotText) + " (bozuk UTF-8)");
        return DecodedText { std::string(raw.substr(3)), TextEncoding::utf8_bom };
    }
    if (mask::is_valid_utf8(raw))
        return DecodedText { std::string(raw), TextEncoding::utf8 };
    // Bytes that are not valid UTF-8 are read as code page 1254. Each byte maps to a code point,
    // so this step never fails.
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const auto byte : bytes)
        mask::append_utf8(out, from_code_page_1254(byte));
    return DecodedText { std::move(out), TextEncoding::cp1254 };
}

std::string encode_text_file(std::string_view text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::utf8:
        return std::string(text);
    case TextEncoding::utf8_bom:
        return "\xEF\xBB\xBF" + std::string(text);
    case TextEncoding::utf16le:
        return to_utf16(text, true);
    case TextEncoding::utf16be:
        return to_utf16(text, false);
    case TextEncoding::cp1254:
        break;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t p = 0; p < text.size();) {
        const auto decoded = mask::decode_at(text, p);
        p += decoded.size;
        out += static_cast<char>(to_code_page_1254(decoded.cp).value_or('?'));
    }
    return out;
}

Result<std::string> rewrite_txt(std::span<const std::uint8_t> bytes, TextRewriter& rewriter)
{
    const auto decoded = TRY(decode_text_file(bytes));
    const auto changes = rewriter.changes_for(decoded.utf8);
    if (changes.empty())
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return encode_text_file(apply_changes(decoded.utf8, changes), decoded.encoding);
}

} // namespace saklavar::documents
