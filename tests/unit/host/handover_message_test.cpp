/*
 * Tests the byte encoding of a Handover, which holds a working directory and an argument list.
 * encode_handover followed by decode_handover must give back equal fields. decode_handover must
 * return nothing for input that is cut short, claims more than it holds, or exceeds
 * MAX_HANDOVER_BYTES.
 */
#include <gtest/gtest.h>

#include "shell/single_instance.h"

using namespace saklavar::shell;

TEST(HandoverMessage, round_trips_working_directory_and_arguments)
{
    struct Case {
        Handover handover;
    } cases[] = {
        {{"/home/avukat", {}}},
        {{"/", {"--flag", "argüman boşluklu", ""}}},
        {{"", {"a"}}},
        {{std::string("nul\0inside", 10), {std::string(70000, 'x')}}},
    };
    // The cases include empty lists and strings, non-ASCII text, an embedded NUL and a 70000-byte
    // argument. They pass only if lengths are stored instead of terminators and a length can
    // exceed 65535.
    for (const auto& c : cases) {
        auto decoded = decode_handover(encode_handover(c.handover));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->cwd, c.handover.cwd);
        EXPECT_EQ(decoded->args, c.handover.args);
    }
}

TEST(HandoverMessage, rejects_malformed_or_oversized_bytes)
{
    auto valid = encode_handover({"/tmp", {"x"}});
    std::string cases[] = {
        "",                                     // no working directory at all
        valid.substr(0, valid.size() - 1),      // last text cut short
        valid.substr(0, 2),                     // length itself cut short
        std::string("\xff\xff\xff\x7f", 4),     // length far beyond the message
        std::string(MAX_HANDOVER_BYTES + 1, '\0'),
    };
    // Every one of these must fail: a cut inside a length, a cut inside a text, a length larger
    // than the remaining bytes, or a total one byte over MAX_HANDOVER_BYTES.
    for (const auto& bytes : cases)
        EXPECT_FALSE(decode_handover(bytes).has_value()) << bytes.size();
}
