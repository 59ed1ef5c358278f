/*
 * Checks repair_utf8 against a table of inputs. Well-formed text, multibyte characters included,
 * passes through unchanged, and each ill-formed run comes back as replacement characters.
 */
#include <gtest/gtest.h>

#include "config/utf8_repair.h"

namespace saklavar::config {
namespace {

// The three-byte UTF-8 form of the replacement character, joined into the expected outputs below.
constexpr const char* R = "\xEF\xBF\xBD"; // U+FFFD

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(Utf8Repair, replaces_each_maximal_ill_formed_subsequence_with_one_replacement_character)
{
    // A truncated sequence yields one replacement for its whole prefix. In the overlong, surrogate
    // and above-range rows, each byte yields its own replacement.
    const Case cases[] = {
        { "ascii stays", "index.html", "index.html" },
        { "turkish text stays", "Kasa kilitli — çalışıyor…", "Kasa kilitli — çalışıyor…" },
        { "four-byte shield stays", "\xF0\x9F\x9B\xA1", "\xF0\x9F\x9B\xA1" },
        { "lone continuation byte",
            "a\x80"
            "b",
            std::string("a") + R + "b" },
        { "byte never valid", "\xFF", R },
        { "overlong two-byte form", "\xC0\xAF", std::string(R) + R },
        { "truncated three-byte form", "\xE2\x82", R },
        { "truncated four-byte form then text",
            "\xF0\x9F\x98"
            "a",
            std::string(R) + "a" },
        { "surrogate half", "\xED\xA0\x80", std::string(R) + R + R },
        { "above U+10FFFF", "\xF4\x90\x80\x80", std::string(R) + R + R + R },
        { "empty", "", "" },
    };
    // The row's name is streamed into the failure message, so a mismatch says which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(repair_utf8(c.input), c.expected) << c.name;
}

} // namespace
} // namespace saklavar::config
