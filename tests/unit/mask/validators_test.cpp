#include <gtest/gtest.h>

#include "validators.h"

using namespace saklavar::mask;

TEST(Validators, identity_numbers_need_both_check_digits)
{
    const struct {
        const char* digits;
        bool valid;
    } cases[] = {
        { "12345678950", true },
        { "10000000146", true },
        { "28371946550", true },
        { "12345678951", false }, // last check digit wrong
        { "12345678940", false }, // tenth digit wrong
        { "02345678950", false }, // starts with 0
        { "1234567895", false },
        { "123456789500", false },
        { "1234567895a", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_tckn(c.digits), c.valid) << c.digits;
}

TEST(Validators, tax_numbers_need_their_check_digit)
{
    EXPECT_TRUE(is_valid_vkn("1234567890"));
    EXPECT_TRUE(is_valid_vkn("0123456789"));
    EXPECT_TRUE(is_valid_vkn("9876543217"));
    EXPECT_FALSE(is_valid_vkn("9876543210"));
    EXPECT_FALSE(is_valid_vkn("123456789"));
}

TEST(Validators, ibans_need_country_length_and_mod_97)
{
    const struct {
        const char* iban;
        bool valid;
    } cases[] = {
        { "TR330006100519786457841326", true }, { "DE89370400440532013000", true },
        { "GB82WEST12345698765432", true }, { "TR330006100519786457841327", false }, // check fails
        { "TR33000610051978645784132", false }, // one short for TR
        { "DE8937040044053201300", false }, // one short for DE
        { "XX89370400440532013000", false }, // unknown country
        { "TR33000610051978645784132A", false }, // TR accounts are digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_iban(c.iban), c.valid) << c.iban;
}

TEST(Validators, cards_need_luhn_a_known_issuer_and_its_length)
{
    const struct {
        const char* digits;
        bool valid;
    } cases[] = {
        { "4111111111111111", true }, { "5555555555554444", true }, { "378282246310005", true },
        { "9792000000000003", true }, { "6011111111111117", true }, { "2221000000000009", true },
        { "4111111111119", true }, // 13-digit Visa
        { "4111111111111112", false }, // Luhn fails
        { "1234567812345670", false }, // passes Luhn, no issuer starts with 1
        { "37828224631000", false }, // Amex is 15 digits
        { "41111111111", false }, // too short
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_card(c.digits), c.valid) << c.digits;
}

TEST(Validators, phone_numbers_are_mobile_or_geographic_and_never_444)
{
    const struct {
        const char* national;
        bool valid;
    } cases[] = {
        { "5321234567", true },
        { "2125551234", true },
        { "3122345678", true },
        { "8502223344", true },
        { "4441234567", false },
        { "8001234567", false },
        { "1234567890", false },
        { "5601234567", false },
        { "532123456", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_turkish_phone_number(c.national), c.valid) << c.national;
}
