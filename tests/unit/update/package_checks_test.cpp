#include <gtest/gtest.h>

#include <vector>

#include "update/http_headers.h"
#include "update/package_download.h"
#include "update/package_format.h"
#include "update/url.h"
#include "update/utf8_text.h"

namespace saklavar::update {
namespace {

TEST(PackageFormat, recognises_packages_by_their_first_bytes)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<PackageFormat> format;
    } cases[] = {
        {{0x50, 0x4B, 0x03, 0x04, 0}, PackageFormat::Zip},
        {{0x50, 0x4B, 0x05, 0x06}, PackageFormat::Zip},
        {{0x50, 0x4B, 0x07, 0x08}, PackageFormat::Zip},
        {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}, PackageFormat::Zip},
        {{'M', 'Z', 0x90, 0}, PackageFormat::Nsis},
        {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0}, PackageFormat::Msi},
        {{0xD0, 0xCF, 0x11, 0xE0}, std::nullopt},
        {{0x50, 0x4B, 0x01, 0x02}, std::nullopt},
        {{'M'}, std::nullopt},
        {{}, std::nullopt},
        {{0x7F, 'E', 'L', 'F'}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto format = detect_package_format(cases[i].bytes);
        if (cases[i].format) {
            ASSERT_TRUE(format.ok()) << "case " << i;
            EXPECT_EQ(format.value(), *cases[i].format) << "case " << i;
        } else {
            ASSERT_FALSE(format.ok()) << "case " << i;
            EXPECT_EQ(format.error(), "invalid updater binary format");
        }
    }
}

TEST(ContentLength, is_read_only_when_it_is_a_plain_unsigned_number)
{
    struct Case {
        const char* value;
        std::optional<std::uint64_t> length;
    } cases[] = {
        {"0", 0},
        {"1234", 1234},
        {"+56", 56},
        {"007", 7},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-5", std::nullopt},
        {"12a", std::nullopt},
        {" 12", std::nullopt},
        {"1 2", std::nullopt},
        {"\xD9\xA3", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_content_length(c.value), c.length) << c.value;
}

TEST(RequestHeaders, accepts_tokens_and_values_without_control_characters)
{
    struct Case {
        std::string name;
        std::string value;
        bool valid;
    } cases[] = {
        {"Authorization", "Bearer x", true},
        {"X-Custom_1!", "a\tb", true},
        {"Accept", "", true},
        {"", "x", false},
        {"Bad Name", "x", false},
        {"Bad:Name", "x", false},
        {"Na\xC3\xA7me", "x", false},
        {"X-Split", "a\r\nInjected: yes", false},
        {"X-Nul", std::string("a\0b", 3), false},
        {"X-Del", "a\x7F", false},
        {"X-Utf8", "\xC3\xA7", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validate_header(c.name, c.value).ok(), c.valid) << c.name;
}

TEST(Urls, are_absolute_and_named_in_messages_without_credentials)
{
    EXPECT_EQ(parse_absolute_url("https://u.example/a?b=c").value().scheme, "https");
    EXPECT_EQ(parse_absolute_url("socks5h://proxy.example:1080").value().scheme, "socks5h");
    for (const char* bad : {"", "u.example/latest.json", "/latest.json", "https://", "https://u.example/a b"})
        EXPECT_FALSE(parse_absolute_url(bad).ok()) << bad;

    EXPECT_EQ(url_without_credentials("https://user:secret@u.example/x"), "https://u.example/x");
    EXPECT_EQ(url_without_credentials("https://u.example/x"), "https://u.example/x");
    // A text that does not parse is never repeated: where a password starts is unknowable.
    for (const char* bad : {"http://user:secret@proxy example", "https://u.example/a b?secret", "secret"}) {
        auto parsed = parse_absolute_url(bad);
        ASSERT_FALSE(parsed.ok()) << bad;
        EXPECT_EQ(parsed.error().find("secret"), std::string::npos) << parsed.error();
        EXPECT_EQ(url_without_credentials(bad), "(a URL that could not be read)") << bad;
    }
}

TEST(Urls, share_an_origin_only_with_the_same_scheme_host_and_port)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"https://u.example/latest.json", "https://u.example/dl/p.exe?x=1", true},
        {"https://u.example/x", "https://U.Example:443/y", true},
        {"http://u.example/x", "http://u.example:80/y", true},
        {"https://u.example/x", "http://u.example/x", false},
        {"https://u.example/x", "https://u.example:8443/x", false},
        {"https://u.example/x", "https://cdn.u.example/x", false},
        {"https://u.example/x", "https://u.example.evil.example/x", false},
        {"https://u.example/x", "not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_origin(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(Utf8Text, replaces_each_byte_that_starts_no_well_formed_sequence)
{
    struct Case {
        std::string bytes;
        bool valid;
        std::string repaired;
    } cases[] = {
        {"plain", true, "plain"},
        {"\xC3\xA7\xE2\x82\xAC\xF0\x9F\x94\x91", true, "\xC3\xA7\xE2\x82\xAC\xF0\x9F\x94\x91"},
        {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},         // overlong "/"
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"\xE2\x82", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},         // cut short
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(replace_invalid_utf8(c.bytes), c.repaired) << ::testing::PrintToString(c.bytes);
    }
}

} // namespace
} // namespace saklavar::update
