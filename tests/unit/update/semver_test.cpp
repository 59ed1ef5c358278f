#include <gtest/gtest.h>

#include "update/semver.h"
#include "update/update_check.h"

namespace saklavar::update {
namespace {

SemVer v(const char* text)
{
    auto parsed = SemVer::parse(text);
    EXPECT_TRUE(parsed.ok()) << text << ": " << (parsed.ok() ? "" : parsed.error());
    return parsed.ok() ? parsed.value() : SemVer{};
}

TEST(SemVer, reads_and_writes_back_valid_versions)
{
    for (const char* text : {"1.2.3", "0.0.0", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                             "1.0.0-x.7.z.92", "1.0.0-x-y-z.--", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85",
                             "1.0.0+21AF26D3----117B344092BD", "1.0.0+001", "18446744073709551615.0.0"}) {
        EXPECT_EQ(v(text).to_string(), text);
    }
}

TEST(SemVer, refuses_texts_that_are_not_semantic_versions)
{
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+", "1.2.3-01",
                             "1.2.3-a..b", "1.2.3+a..b", "1.2.3-a$", "v1.2.3", " 1.2.3", "1.2.3 ", "a.b.c",
                             "18446744073709551616.0.0", "1.2.-3"}) {
        EXPECT_FALSE(SemVer::parse(text).ok()) << text;
    }
}

TEST(SemVer, orders_by_precedence_as_the_versioning_rules_list_it)
{
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "2.0.0", "2.1.0", "2.1.1"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_TRUE(compare_precedence(v(ascending[i]), v(ascending[i + 1])) < 0) << ascending[i];
        EXPECT_TRUE(compare_precedence(v(ascending[i + 1]), v(ascending[i])) > 0) << ascending[i];
    }
    EXPECT_TRUE(compare_precedence(v("1.0.0+a"), v("1.0.0+b")) == 0);
}

TEST(SemVer, lets_build_metadata_decide_when_precedence_ties)
{
    struct Case {
        const char* lower;
        const char* higher;
    } cases[] = {
        {"1.0.0", "1.0.0+2"},          // the longer list wins
        {"1.0.0+2", "1.0.0+10"},       // digits compare as numbers
        {"1.0.0+10", "1.0.0+a"},       // digits before text
        {"1.0.0+a", "1.0.0+b"},        // text compares as text
        {"1.0.0+a.1", "1.0.0+a.1.0"},  // all equal: longer wins
        {"1.0.0+Z", "1.0.0+a"},        // ASCII order
        {"1.0.0-rc.1+9", "1.0.0+1"},   // precedence still comes first
        {"1.0.0+99999999999999999999", "1.0.0+100000000000000000000"}, // beyond 64 bits
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(compare_with_build(v(c.lower), v(c.higher)) < 0) << c.lower << " < " << c.higher;
        EXPECT_TRUE(compare_with_build(v(c.higher), v(c.lower)) > 0) << c.higher << " > " << c.lower;
    }
    EXPECT_TRUE(compare_with_build(v("1.0.0+01"), v("1.0.0+1")) == 0);
}

TEST(SemVer, offers_updates_by_the_build_rule_or_any_difference_with_downgrades)
{
    struct Case {
        const char* current;
        const char* release;
        bool downgrades;
        bool offered;
    } cases[] = {
        {"1.0.0", "1.0.1", false, true},
        {"1.0.0", "1.0.0", false, false},
        {"1.0.0", "1.0.0+2", false, true},
        {"1.0.0+2", "1.0.0", false, false},
        {"1.0.0", "1.0.0-beta", false, false},
        {"1.0.0", "1.0.0-beta", true, true},
        {"1.0.0", "0.9.0", true, true},
        {"1.0.0", "1.0.0", true, false},
        {"1.0.0+01", "1.0.0+1", true, true},
        {"1.0.0+01", "1.0.0+1", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(should_offer(v(c.current), v(c.release), c.downgrades), c.offered)
            << c.current << " -> " << c.release << (c.downgrades ? " (downgrades allowed)" : "");
}

} // namespace
} // namespace saklavar::update
