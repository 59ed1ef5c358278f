/*
 * Checks that raw file bytes decode to UTF-8 with a detected encoding, and that encoding that
 * UTF-8 again with the reported encoding gives back the same bytes. Each accepted case is
 * therefore a full round trip through decode_text_file and then encode_text_file. Inputs that are
 * not text must fail to decode.
 */
#include "core/documents/text_file.h"
#include "core/documents/turkish_code_page.h"

#include <gtest/gtest.h>

namespace saklavar::documents {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s)
{
    // Views the string's bytes as the span the decoder takes, without copying, so the string must
    // outlive the returned span.
    return { reinterpret_cast<const std::uint8_t*>(s.data()), s.size() };
}

TEST(TextFile, every_code_page_1254_byte_survives_a_round_trip)
{
    std::string all;
    // Covers bytes 1 through 255 only, because a zero byte makes the input fail to decode, as the
    // "a\0b" case below shows.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    const auto decoded = decode_text_file(bytes_of(all));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->encoding, TextEncoding::cp1254);
    EXPECT_EQ(encode_text_file(decoded->utf8, TextEncoding::cp1254), all);
    EXPECT_EQ(from_code_page_1254(0xDD), U'İ');
    EXPECT_EQ(from_code_page_1254(0xFD), U'ı');
    EXPECT_EQ(from_code_page_1254(0x80), U'€');
    // A character the code page cannot hold is written as a question mark, so encoding to this
    // code page can lose text.
    EXPECT_EQ(encode_text_file("ə", TextEncoding::cp1254), "?");
}

TEST(TextFile, tells_the_encodings_apart_and_refuses_what_is_not_text)
{
    struct Case {
        const char* what;
        std::string bytes;
        TextEncoding encoding;
        std::string text;
    } cases[] = {
        { "UTF-8", "Şık", TextEncoding::utf8, "Şık" },
        { "UTF-8 with BOM", "\xEF\xBB\xBFŞık", TextEncoding::utf8_bom, "Şık" },
        { "UTF-16LE", std::string("\xFF\xFE\x5E\x01\x31\x01\x3D\xD8\x00\xDE", 10), TextEncoding::utf16le, "Şı😀" },
        { "UTF-16BE", std::string("\xFE\xFF\x01\x5E", 4), TextEncoding::utf16be, "Ş" },
        { "code page 1254", "\xDE\xFDk", TextEncoding::cp1254, "Şık" },
    };
    for (const auto& c : cases) {
        const auto decoded = decode_text_file(bytes_of(c.bytes));
        ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.error();
        EXPECT_EQ(decoded->encoding, c.encoding) << c.what;
        EXPECT_EQ(decoded->utf8, c.text) << c.what;
        EXPECT_EQ(encode_text_file(decoded->utf8, decoded->encoding), c.bytes) << c.what;
    }
    // Rejected inputs are a zero byte in plain text, a UTF-16LE mark followed by an odd number of
    // bytes, a UTF-16LE high surrogate with no low surrogate after it, and a UTF-8 mark followed
    // by a byte that is not valid UTF-8.
    for (const std::string bad : { std::string("a\0b", 3), std::string("\xFF\xFE\x41", 3),
             std::string("\xFF\xFE\x00\xD8", 4), std::string("\xEF\xBB\xBF\xFF", 4) })
        EXPECT_FALSE(decode_text_file(bytes_of(bad)).ok());
}

} // namespace
} // namespace saklavar::documents
