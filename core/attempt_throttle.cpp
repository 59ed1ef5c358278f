/*
 * Keeps a failure count and the earliest time of the next attempt. record_failure moves that time
 * forward, remaining_wait reads it, and record_success resets both.
 */
#include "core/attempt_throttle.h"

#include <algorithm>

namespace saklavar::core {

std::optional<std::chrono::seconds> AttemptThrottle::remaining_wait(Clock::time_point now) const
{
    if (now >= next_allowed_)
        return std::nullopt;
    // Round up: "wait 0 seconds" would invite an immediate, refused retry.
    const auto left = std::chrono::ceil<std::chrono::seconds>(next_allowed_ - now);
    return std::max(left, std::chrono::seconds { 1 });
}

void AttemptThrottle::record_failure(Clock::time_point now)
{
    // With FREE_FAILURES at 3, failures one and two set no wait; the third waits 1 s and the
    // fourth 2 s. The twelfth would wait 512 s but is held to 300 s, and capping the count and the
    // doublings keeps the shift small.
    failures_ = std::min<std::uint32_t>(failures_ + 1, 64);
    if (failures_ < FREE_FAILURES)
        return;
    const std::uint32_t doublings = std::min<std::uint32_t>(failures_ - FREE_FAILURES, 16);
    const auto wait = std::min<std::chrono::seconds>(
        std::chrono::seconds { std::int64_t { 1 } << doublings }, LONGEST_WAIT);
    next_allowed_ = now + wait;
}

void AttemptThrottle::record_success()
{
    failures_ = 0;
    next_allowed_ = {};
}

} // namespace saklavar::core
