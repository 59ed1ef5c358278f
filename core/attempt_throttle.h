#pragma once
// Growing waits after wrong passwords or recovery codes: the first few mistakes
// are free, then each one doubles the wait (1 s, 2 s, 4 s … at most 5 minutes)
// before the next attempt is even looked at. A success clears the count.
#include <chrono>
#include <cstdint>
#include <optional>

namespace saklavar::core {

class AttemptThrottle {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::uint32_t FREE_FAILURES = 3;
    static constexpr std::chrono::seconds LONGEST_WAIT { 300 };

    // How long the caller must still wait, or nullopt when an attempt may be made now.
    std::optional<std::chrono::seconds> remaining_wait(Clock::time_point now) const;
    void record_failure(Clock::time_point now);
    void record_success();

private:
    std::uint32_t failures_ = 0;
    Clock::time_point next_allowed_ {};
};

} // namespace saklavar::core
