#pragma once
// Publication times of releases: RFC 3339 date-times, read and written again.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace saklavar::update {

struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanosecond = 0;
    int offset_minutes = 0; // east of UTC

    static Result<DateTime> parse_rfc3339(std::string_view text);
    // "Z" for a zero offset; fractional seconds only when present, without trailing zeros.
    Result<std::string> format_rfc3339() const;
};

} // namespace saklavar::update
