#include "core/documents/text_changes.h"

#include <gtest/gtest.h>

namespace saklavar::documents {
namespace {

TEST(RewriteSegments, puts_a_value_split_over_runs_into_the_first_run_it_touches)
{
    // "Davacı " | "Ah" | "met Yıl" | "maz" | ", TCKN …", the name replaced whole.
    const std::string text = "Davacı Ahmet Yılmaz, geldi";
    const std::vector<Segment> runs = { { 0, 8 }, { 8, 10 }, { 10, 18 }, { 18, 21 }, { 21, text.size() } };
    struct Case {
        const char* what;
        std::vector<TextChange> changes;
        std::vector<std::string> expected;
    } cases[] = {
        { "over three runs", { { 8, 21, "[KISI_1]" } }, { "Davacı ", "[KISI_1]", "", "", ", geldi" } },
        { "starting mid-run", { { 2, 9, "[X]" } }, { "Da[X]", "h", "met Yıl", "maz", ", geldi" } },
        { "inside one run", { { 11, 14, "[Y]" } }, { "Davacı ", "Ah", "m[Y]Yıl", "maz", ", geldi" } },
        { "two values", { { 0, 2, "[A]" }, { 18, 23, "[B]" } }, { "[A]vacı ", "Ah", "met Yıl", "[B]", "geldi" } },
        { "none", {}, { "Davacı ", "Ah", "met Yıl", "maz", ", geldi" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewrite_segments(text, runs, c.changes), c.expected) << c.what;
}

TEST(RewriteSegments, never_loses_a_placeholder_that_starts_between_runs)
{
    // A tab between two runs belongs to no run; the value starting there goes into the next one.
    const std::string text = "ab\tcd";
    const std::vector<Segment> runs = { { 0, 2 }, { 3, 5 } };
    EXPECT_EQ(rewrite_segments(text, runs, { { 2, 4, "[P]" } }), (std::vector<std::string> { "ab", "[P]d" }));
}

TEST(PositionMap, moves_positions_and_gives_a_value_to_the_element_it_ends_in)
{
    // "xx VALUE yy" → "xx [P] yy": old VALUE is [3, 8), new [P] is [3, 6).
    const PositionMap map({ { 3, 8, "[P]" } });
    struct Case {
        std::size_t old_position, new_position;
    } cases[] = { { 0, 0 }, { 3, 3 }, { 4, 6 }, { 7, 6 }, { 8, 6 }, { 9, 7 }, { 11, 9 } };
    for (const auto& c : cases)
        EXPECT_EQ(map(c.old_position), c.new_position) << c.old_position;

    const PositionMap two({ { 0, 4, "[A_10]" }, { 6, 7, "" } });
    EXPECT_EQ(two(4), 6u);
    EXPECT_EQ(two(6), 8u);
    EXPECT_EQ(two(7), 8u);
    EXPECT_EQ(two(10), 11u);
}

} // namespace
} // namespace saklavar::documents
