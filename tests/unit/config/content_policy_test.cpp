/*
 * Tests the Content-Security-Policy helpers. parse_policy splits configured text into an ordered
 * DirectiveMap, and write_policy joins it back. compose_policy replaces a page's nonce
 * placeholders with values drawn from a NonceSource, then appends those nonces and the recorded
 * hashes to script-src or style-src. The nonce sources here are lambdas that return fixed or
 * counting values, so the exact page and policy text can be compared. random_nonce is checked only
 * for distinct draws.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/content_policy.h"

namespace saklavar::config {
namespace {

// The configured policy has style-src but no script-src, so the tests cover both amending an
// existing directive and appending a new one.
constexpr std::string_view kConfigured
    = "default-src 'self'; connect-src 'self' http://127.0.0.1:8791; style-src 'self' 'unsafe-inline'";

// Nonces 1, 2, 3 … so the order in which they are drawn is visible.
NonceSource counting_nonces()
{
    // The shared pointer keeps one counter across calls and across copies of the returned
    // NonceSource. Because the counter is pre-incremented, the first draw is 1.
    auto next = std::make_shared<std::uint64_t>(0);
    return [next] { return ++*next; };
}

// A round trip: directive order and the "; " and single-space separators of kConfigured survive
// parsing and writing unchanged.
TEST(ContentPolicy, parses_into_directives_and_writes_back_the_same_text)
{
    auto directives = parse_policy(kConfigured);
    DirectiveMap expected {
        { "default-src", { "'self'" } },
        { "connect-src", { "'self'", "http://127.0.0.1:8791" } },
        { "style-src", { "'self'", "'unsafe-inline'" } },
    };
    EXPECT_EQ(directives, expected);
    EXPECT_EQ(write_policy(directives), kConfigured);
}

// Empty pieces between semicolons are dropped, whitespace around names and sources is trimmed, a
// directive with no sources maps to an empty list, and a repeated directive keeps only its first
// occurrence.
TEST(ContentPolicy, parsing_trims_pieces_and_skips_empty_ones)
{
    struct Case {
        std::string_view text;
        DirectiveMap expected;
    } cases[] = {
        { "", {} }, { " ; ;", {} },
        { "  img-src  data:  ;;font-src 'none' ",
            { { "img-src", { "data:" } }, { "font-src", { "'none'" } } } },
        { "upgrade-insecure-requests", { { "upgrade-insecure-requests", {} } } },
        { "script-src a; script-src b", { { "script-src", { "a" } } } }, // a browser honours the first
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_policy(c.text), c.expected) << c.text;
}

// The placeholder becomes the decimal nonce and style-src gains the matching 'nonce-…' source.
// script-src is absent from the configuration, so it is appended last as 'self' followed by the
// hash.
TEST(ContentPolicy, admits_the_style_nonce_and_the_script_hash_of_the_page)
{
    const std::string page = "<style nonce=\"__STYLE_NONCE__\">p{}</style><script>go()</script>";
    const HashEntry hashes[] = { { HashKind::Script, "'sha256-abc='" } };
    auto composed = compose_policy(page, kConfigured, hashes, [] { return std::uint64_t { 1234567890123 }; });

    EXPECT_EQ(composed.page, "<style nonce=\"1234567890123\">p{}</style><script>go()</script>");
    EXPECT_EQ(composed.policy,
        "default-src 'self'; connect-src 'self' http://127.0.0.1:8791; "
        "style-src 'self' 'unsafe-inline' 'nonce-1234567890123'; script-src 'self' 'sha256-abc='");
}

// The expected page "3 1 4 2" shows that script placeholders draw first (1, 2) and style
// placeholders after (3, 4), each in page order. Each directive lists its nonces in draw order.
TEST(ContentPolicy, draws_a_fresh_nonce_per_placeholder_script_first_then_style)
{
    const std::string page = "__STYLE_NONCE__ __SCRIPT_NONCE__ __STYLE_NONCE__ __SCRIPT_NONCE__";
    auto composed = compose_policy(page, "default-src 'self'", {}, counting_nonces());

    EXPECT_EQ(composed.page, "3 1 4 2");
    EXPECT_EQ(composed.policy,
        "default-src 'self'; script-src 'self' 'nonce-1' 'nonce-2'; style-src 'self' 'nonce-3' 'nonce-4'");
}

// With nothing to add, the configured text comes back unchanged. A hash of one kind touches only
// that kind's directive, and within a directive nonces precede hashes while hashes keep their
// given order.
TEST(ContentPolicy, amends_only_the_directives_that_get_a_nonce_or_a_hash)
{
    struct Case {
        const char* name;
        std::string page;
        std::vector<HashEntry> hashes;
        std::string expected_policy;
    } cases[] = {
        { "nothing to add keeps the configured content", "<p>plain</p>", {}, std::string(kConfigured) },
        { "a style hash goes to style-src only", "<p></p>", { { HashKind::Style, "'sha256-st='" } },
            "default-src 'self'; connect-src 'self' http://127.0.0.1:8791; style-src 'self' 'unsafe-inline' "
            "'sha256-st='" },
        { "script hashes keep their recorded order", "<p></p>",
            { { HashKind::Script, "'sha256-one='" }, { HashKind::Script, "'sha256-two='" } },
            std::string(kConfigured) + "; script-src 'self' 'sha256-one=' 'sha256-two='" },
        { "nonces come before hashes", "__STYLE_NONCE__", { { HashKind::Style, "'sha256-st='" } },
            "default-src 'self'; connect-src 'self' http://127.0.0.1:8791; style-src 'self' 'unsafe-inline' "
            "'nonce-1' 'sha256-st='" },
    };
    for (const auto& c : cases) {
        auto composed = compose_policy(c.page, kConfigured, c.hashes, counting_nonces());
        EXPECT_EQ(composed.policy, c.expected_policy) << c.name;
    }
}

// 'self' is inserted only when the directive lacks it, wherever it stands in the list. So
// "script-src 'none'" gets 'self' after 'none', and an empty configuration yields a fresh
// script-src.
TEST(ContentPolicy, self_is_added_once_and_never_twice)
{
    const HashEntry hashes[] = { { HashKind::Script, "'sha256-h='" } };
    struct Case {
        std::string_view configured;
        std::string_view expected;
    } cases[] = {
        { "script-src 'self'", "script-src 'self' 'sha256-h='" },
        { "script-src https://cdn.example 'self'", "script-src https://cdn.example 'self' 'sha256-h='" },
        { "script-src 'none'", "script-src 'none' 'self' 'sha256-h='" },
        { "", "script-src 'self' 'sha256-h='" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(compose_policy("", c.configured, hashes, counting_nonces()).policy, c.expected)
            << c.configured;
}

// Zero, a single digit and the largest uint64 value together show that formatting neither pads nor
// truncates.
TEST(ContentPolicy, nonces_are_written_in_decimal_without_leading_zeros)
{
    for (std::uint64_t value :
        { std::uint64_t { 0 }, std::uint64_t { 7 }, std::uint64_t { 18446744073709551615u } }) {
        auto composed = compose_policy("__STYLE_NONCE__", "", {}, [value] { return value; });
        EXPECT_EQ(composed.page, std::to_string(value));
        EXPECT_EQ(composed.policy, "style-src 'self' 'nonce-" + std::to_string(value) + "'");
    }
}

TEST(ContentPolicy, the_page_text_is_taken_as_utf8_with_replacement)
{
    // The literal is split so that the hex escape \xFF does not absorb the following "b" as
    // another hex digit.
    auto composed = compose_policy("a\xFF"
                                   "b __STYLE_NONCE__",
        "", {}, [] { return std::uint64_t { 5 }; });
    // The 0xFF byte is replaced before placeholders are handled, and the rest of the page is still
    // processed.
    EXPECT_EQ(composed.page,
        "a\xEF\xBF\xBD"
        "b 5");
}

// A repeat among 64 random 64-bit draws is vanishingly unlikely, so a failure points to a source
// that repeats values.
TEST(ContentPolicy, random_nonces_differ_between_draws)
{
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 64; ++i)
        seen.insert(random_nonce());
    EXPECT_EQ(seen.size(), 64u);
}

} // namespace
} // namespace saklavar::config
