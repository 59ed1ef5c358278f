/*
 * Checks recovery codes. Generated codes must be distinct and laid out as dashed groups over the
 * Crockford alphabet. normalize_recovery_code maps typing variations to the undashed canonical
 * form and returns nullopt for a wrong length, a letter outside the alphabet or another separator.
 */
#include "core/recovery_code.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

namespace saklavar::core {
namespace {

TEST(RecoveryCode, is_five_groups_of_five_crockford_characters)
{
    ASSERT_GE(sodium_init(), 0);
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto code = generate_recovery_code();
        ASSERT_EQ(code.size(), 29u) << code;
        for (std::size_t at = 0; at < code.size(); ++at) {
            // With 29 characters, positions 5, 11, 17 and 23 hold the dashes and the other 25 are
            // code characters.
            if (at % 6 == 5)
                EXPECT_EQ(code[at], '-') << code;
            else
                EXPECT_NE(
                    std::string_view("0123456789ABCDEFGHJKMNPQRSTVWXYZ").find(code[at]), std::string::npos)
                    << code;
        }
        std::string without_dashes = code;
        std::erase(without_dashes, '-');
        // Normalizing a generated code only drops its dashes.
        EXPECT_EQ(normalize_recovery_code(code), without_dashes);
        seen.insert(code);
    }
    // 200 draws that are all distinct rule out a fixed or quickly repeating output.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(RecoveryCode, typing_variations_read_as_the_same_code)
{
    const std::string canonical = "7K3QD0XA21111AB0CDEFGHJKM";
    const struct {
        const char* typed;
        std::optional<std::string> expected;
    } cases[] = {
        { "7K3QD-0XA21-111AB-0CDEF-GHJKM", canonical },
        { "7k3qd-0xa21-111ab-0cdef-ghjkm", canonical },
        { "7K3QD 0XA21 111AB 0CDEF GHJKM", canonical },
        { "7K3QD-OXA2I-L11AB-oCDEF-GHJKM", canonical }, // O, I, L read as 0, 1, 1
        { "7K3QD0XA21111AB0CDEFGHJKM", canonical },
        { "7K3QD-0XA21-111AB-0CDEF-GHJK", std::nullopt }, // one short
        { "7K3QD-0XA21-111AB-0CDEF-GHJKMN", std::nullopt }, // one too many
        { "7K3QD-0XA21-111AB-0CDEF-GHJKU", std::nullopt }, // U is not in the alphabet
        { "7K3QD_0XA21_111AB_0CDEF_GHJKM", std::nullopt },
        { "", std::nullopt },
    };
    // nullopt rows compare equal only to an empty optional, so bad input must be refused, not
    // corrected into some code.
    for (const auto& c : cases)
        EXPECT_EQ(normalize_recovery_code(c.typed), c.expected) << c.typed;
}

} // namespace
} // namespace saklavar::core
