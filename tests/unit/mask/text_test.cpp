/*
 * Checks the text helpers: Turkish upper- and lower-case mapping with dotted and dotless i,
 * skeleton folding to lower-case ASCII, and UTF-8 validation and code-point counting.
 */
#include <gtest/gtest.h>

#include "text.h"

using namespace saklavar::mask;

TEST(TurkishCase, lower_case_follows_turkish_rules_for_dotted_and_dotless_i)
{
    const struct {
        const char* in;
        const char* lower;
    } cases[] = {
        { "İSTANBUL", "istanbul" },
        { "ISPARTA", "ısparta" },
        { "YILMAZ", "yılmaz" },
        { "ŞÜKRÜ ÇAĞLAR", "şükrü çağlar" },
        { "Öztürk", "öztürk" },
        { "IĞDIR", "ığdır" },
        { "abc", "abc" },
        { "ÂDEM", "âdem" },
        // Foreign parties' names: Azerbaijani and Cyrillic capitals fold to their own small letters.
        { "ƏLİYEV", "əliyev" },
        { "МОРОЗОВА Ёлка", "морозова ёлка" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(turkish_lower(c.in), c.lower) << c.in;
}

TEST(TurkishCase, upper_case_follows_turkish_rules_for_dotted_and_dotless_i)
{
    EXPECT_EQ(turkish_upper("istanbul"), "İSTANBUL");
    EXPECT_EQ(turkish_upper("ısparta"), "ISPARTA");
    EXPECT_EQ(turkish_upper("çiğdem öğüt"), "ÇİĞDEM ÖĞÜT");
    EXPECT_EQ(turkish_upper("məmmədov"), "MƏMMƏDOV");
    EXPECT_EQ(turkish_upper("морозова ёлка"), "МОРОЗОВА ЁЛКА");
}

TEST(Skeleton, folds_turkish_letters_and_case_to_ascii)
{
    EXPECT_EQ(skeleton("MERSİS"), "mersis");
    EXPECT_EQ(skeleton("MERSIS"), "mersis");
    EXPECT_EQ(skeleton("Doğum"), "dogum");
    EXPECT_EQ(skeleton("ŞÜKRÜ"), "sukru");
    // The schwa and Cyrillic letters are transliterated, so lists and shapes apply to them.
    EXPECT_EQ(skeleton("Məmmədov"), "memmedov");
    EXPECT_EQ(skeleton("Екатерина Морозова"), "ekaterina morozova");
    EXPECT_EQ(skeleton("Шевченко"), "sevcenko");
}

TEST(Utf8, rejects_malformed_sequences_and_counts_code_points)
{
    EXPECT_TRUE(is_valid_utf8("Çağrı 😀"));
    // A lone lead byte with no continuation byte is malformed.
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80")); // surrogate
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF")); // overlong
    // Counts code points, not bytes: five letters, a space and the emoji make 7, while the string
    // is 13 bytes long.
    EXPECT_EQ(count_code_points("Çağrı 😀"), 7u);
}
