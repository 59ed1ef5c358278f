#include <gtest/gtest.h>

#include "update/rfc3339.h"

namespace saklavar::update {
namespace {

TEST(Rfc3339, writes_parsed_times_again_in_rfc3339_form)
{
    struct Case {
        const char* input;
        const char* written;
    } cases[] = {
        {"2026-12-15T10:20:30Z", "2026-12-15T10:20:30Z"},
        {"2026-12-15t10:20:30z", "2026-12-15T10:20:30Z"},
        {"2026-12-15T10:20:30+03:00", "2026-12-15T10:20:30+03:00"},
        {"2026-12-15T10:20:30-05:30", "2026-12-15T10:20:30-05:30"},
        {"2026-12-15T10:20:30+00:00", "2026-12-15T10:20:30Z"},
        {"2026-12-15T10:20:30.500Z", "2026-12-15T10:20:30.5Z"},
        {"2026-12-15T10:20:30.123456789Z", "2026-12-15T10:20:30.123456789Z"},
        {"2026-12-15T10:20:30.000Z", "2026-12-15T10:20:30Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
        {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59.999999999Z"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        auto parsed = DateTime::parse_rfc3339(c.input);
        ASSERT_TRUE(parsed.ok()) << c.input << ": " << parsed.error();
        auto written = parsed->format_rfc3339();
        ASSERT_TRUE(written.ok()) << c.input;
        EXPECT_EQ(written.value(), c.written) << c.input;
    }
}

TEST(Rfc3339, refuses_texts_that_are_not_rfc3339_times)
{
    for (const char* text : {"", "2026-12-15", "2026-12-15T10:20:30", "2026-12-15 10:20:30Z", "2026-13-01T00:00:00Z",
                             "2026-02-29T00:00:00Z", "2026-12-32T00:00:00Z", "2026-12-15T24:00:00Z",
                             "2026-12-15T10:60:00Z", "2026-12-15T10:20:60Z", "2026-12-15T10:20:30.Z",
                             "2026-12-15T10:20:30+0300", "2026-12-15T10:20:30+24:00", "2026-12-15T10:20:30Zjunk",
                             "26-12-15T10:20:30Z", "2026-1-15T10:20:30Z"}) {
        EXPECT_FALSE(DateTime::parse_rfc3339(text).ok()) << text;
    }
}

TEST(Rfc3339, fails_to_write_a_time_outside_the_four_digit_years)
{
    DateTime t{.year = 10000, .month = 1, .day = 1};
    auto written = t.format_rfc3339();
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "Failed to format date");
}

} // namespace
} // namespace saklavar::update
