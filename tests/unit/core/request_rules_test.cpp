// The small rules the server applies to every request: port setting, pairing
// token, allowed origins and the growing waits after wrong secrets.
#include "core/attempt_throttle.h"
#include "core/core_server.h"
#include "core/pair_token.h"
#include "core/port_setting.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace saklavar::core {
namespace {

// A null value means the setting is unset and gives 8791. A set value must be decimal digits only,
// leading zeros allowed, naming 1 to 65535; anything else, empty included, is an error.
TEST(PortSetting, accepts_plain_decimal_ports_and_refuses_everything_else)
{
    const struct {
        const char* value;
        std::optional<std::uint16_t> expected;
    } cases[] = {
        { nullptr, 8791 },
        { "8791", 8791 },
        { "1", 1 },
        { "65535", 65535 },
        { "08080", 8080 },
        { "", std::nullopt },
        { "0", std::nullopt },
        { "65536", std::nullopt },
        { "-1", std::nullopt },
        { "+80", std::nullopt },
        { " 80", std::nullopt },
        { "80 ", std::nullopt },
        { "0x50", std::nullopt },
        { "8791a", std::nullopt },
        { "999999", std::nullopt },
        { "4294967377", std::nullopt },
    };
    for (const auto& c : cases) {
        auto port = port_from_setting(c.value);
        const char* shown = c.value ? c.value : "(unset)";
        if (c.expected) {
            ASSERT_TRUE(port.ok()) << shown;
            EXPECT_EQ(*port, *c.expected) << shown;
        } else {
            ASSERT_FALSE(port.ok()) << shown;
            // Each refusal must name NRV_AGENT_PORT, so the message points at the setting to
            // change.
            EXPECT_NE(port.error().find("NRV_AGENT_PORT"), std::string::npos) << port.error();
        }
    }
}

TEST(PairToken, is_64_hex_characters_and_new_each_time)
{
    ASSERT_GE(sodium_init(), 0);
    const auto first = generate_pair_token();
    const auto second = generate_pair_token();
    EXPECT_EQ(first.size(), 64u);
    // Lowercase hex only: 64 characters carry 32 bytes.
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    // Two tokens in a row that differ rule out a fixed output.
    EXPECT_NE(first, second);
}

// Shorter, longer, and same length with one letter in another case must all fail.
TEST(PairToken, only_the_exact_token_matches)
{
    const std::string token(64, 'a');
    EXPECT_TRUE(pair_token_matches(token, token));
    EXPECT_FALSE(pair_token_matches(token, ""));
    EXPECT_FALSE(pair_token_matches(token, std::string(63, 'a')));
    EXPECT_FALSE(pair_token_matches(token, std::string(65, 'a')));
    EXPECT_FALSE(pair_token_matches(token, std::string(63, 'a') + "A"));
    EXPECT_FALSE(pair_token_matches("", "")) << "an empty expected token must never match";
}

// Matching is an exact string comparison. Another case, a trailing slash, an added port or another
// scheme each refuse.
TEST(AllowedOrigins, are_exactly_our_web_views)
{
    const struct {
        const char* origin;
        bool allowed;
    } cases[] = {
        { "nirvel://localhost", true },
        { "http://nirvel.localhost", true },
        { "nirvel://localhost/", false },
        { "NIRVEL://LOCALHOST", false },
        { "http://nirvel.localhost:8080", false },
        { "https://nirvel.localhost", false },
        { "http://localhost", false },
        { "http://127.0.0.1:8791", false },
        { "null", false },
        { "", false },
        { "http://evil.example", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(origin_is_allowed(c.origin), c.allowed) << c.origin;
}

TEST(AttemptThrottle, waits_grow_after_the_free_attempts_and_reset_on_success)
{
    using namespace std::chrono_literals;
    AttemptThrottle throttle;
    // The test drives time itself, passing now explicitly instead of sleeping.
    auto now = AttemptThrottle::Clock::time_point {} + 1000s;
    // Wait imposed right after the n-th consecutive failure.
    const std::optional<std::chrono::seconds> expected[] = { std::nullopt, std::nullopt, 1s, 2s, 4s, 8s };
    for (const auto& wait : expected) {
        EXPECT_EQ(throttle.remaining_wait(now), std::nullopt)
            << "an attempt must be allowed once the wait is over";
        throttle.record_failure(now);
        EXPECT_EQ(throttle.remaining_wait(now), wait);
        // now moves forward by exactly the wait, so the check at the top of the next round sees it
        // just over.
        now += wait.value_or(0s);
    }
    // 40 more failures would double far past the cap, but the wait stays at LONGEST_WAIT.
    for (int i = 0; i < 40; ++i)
        throttle.record_failure(now);
    EXPECT_EQ(throttle.remaining_wait(now), AttemptThrottle::LONGEST_WAIT);
    // 299.5 seconds later leaves 1 second, so LONGEST_WAIT is 300 seconds, and the half second
    // left rounds up.
    EXPECT_EQ(throttle.remaining_wait(now + 299s + 500ms), 1s) << "rounded up, never 0";

    throttle.record_success();
    EXPECT_EQ(throttle.remaining_wait(now), std::nullopt);
    throttle.record_failure(now);
    // After a success, one failure again imposes no wait, as the first did at the start.
    EXPECT_EQ(throttle.remaining_wait(now), std::nullopt) << "count starts over after a success";
}

} // namespace
} // namespace saklavar::core
