/*
 * A Scanner walks the text left to right, taking fixed-width digit runs and single separator
 * characters. Parsing reads every field and the offset, rejects trailing text, and only then
 * range-checks the calendar values, folding a valid leap second into 23:59:59.999999999.
 * Formatting pads each field to two digits, trims the fraction's trailing zeros, and writes Z or a
 * ±hh:mm offset.
 */
#include "update/rfc3339.h"

namespace saklavar::update {
namespace {

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Reads exactly `count` ASCII digits as a decimal number and moves forward only on success;
    // callers ask for 2 or 4 digits, which cannot overflow an int.
    Result<int> digits(std::size_t count, std::string_view what)
    {
        if (pos_ + count > text_.size())
            return make_error("unexpected end of input while reading the " + std::string(what));
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char c = text_[pos_ + i];
            if (c < '0' || c > '9')
                return make_error("the " + std::string(what) + " component could not be parsed");
            value = value * 10 + (c - '0');
        }
        pos_ += count;
        return value;
    }

    // Takes one character from the `accepted` set; for example, "Tt" allows either case of the
    // separator.
    Result<void> literal(std::string_view accepted, std::string_view what)
    {
        if (pos_ >= text_.size() || accepted.find(text_[pos_]) == std::string_view::npos)
            return make_error("expected " + std::string(what) + " at position " + std::to_string(pos_));
        ++pos_;
        return {};
    }

    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool at_end() const { return pos_ == text_.size(); }
    // Has no bounds check, so callers test at_end or peek first.
    char take() { return text_[pos_++]; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Expects a month from 1 to 12, since it indexes the table directly; 2000 is a leap year by
    // the 400 rule, while 1900 is not.
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

Result<void> in_range(int value, int low, int high, std::string_view what)
{
    if (value < low || value > high)
        return make_error("the " + std::string(what) + " component is out of range");
    return {};
}

std::string two(int v)
{
    // Expects a value from 0 to 99; for example, 7 gives "07".
    return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

} // namespace

Result<DateTime> DateTime::parse_rfc3339(std::string_view text)
{
    Scanner s(text);
    DateTime t;
    t.year = TRY(s.digits(4, "year"));
    TRY_VOID(s.literal("-", "'-'"));
    t.month = TRY(s.digits(2, "month"));
    TRY_VOID(s.literal("-", "'-'"));
    t.day = TRY(s.digits(2, "day"));
    TRY_VOID(s.literal("Tt", "'T'"));
    t.hour = TRY(s.digits(2, "hour"));
    TRY_VOID(s.literal(":", "':'"));
    t.minute = TRY(s.digits(2, "minute"));
    TRY_VOID(s.literal(":", "':'"));
    t.second = TRY(s.digits(2, "second"));
    // The fraction may have any length, but only its first nine digits are kept: ".5" becomes
    // 500000000 and ".1234567891" becomes 123456789.
    if (s.peek('.')) {
        s.take();
        std::size_t count = 0;
        std::uint32_t nanos = 0;
        while (!s.at_end() && !s.peek('Z') && !s.peek('z') && !s.peek('+') && !s.peek('-')) {
            char c = s.take();
            if (c < '0' || c > '9')
                return make_error("the subsecond component could not be parsed");
            if (count < 9)
                nanos = nanos * 10 + static_cast<std::uint32_t>(c - '0');
            ++count;
        }
        if (count == 0)
            return make_error("the subsecond component could not be parsed");
        for (auto i = count; i < 9; ++i)
            nanos *= 10;
        t.nanosecond = nanos;
    }
    if (s.at_end())
        return make_error("unexpected end of input while reading the offset");
    char sign = s.take();
    if (sign == 'Z' || sign == 'z') {
        t.offset_minutes = 0;
    } else if (sign == '+' || sign == '-') {
        int hours = TRY(s.digits(2, "offset hour"));
        TRY_VOID(s.literal(":", "':'"));
        int minutes = TRY(s.digits(2, "offset minute"));
        TRY_VOID(in_range(hours, 0, 23, "offset hour"));
        TRY_VOID(in_range(minutes, 0, 59, "offset minute"));
        // For example, "-05:30" gives -330, counted in minutes east of UTC.
        t.offset_minutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
    } else {
        return make_error("expected 'Z' or an offset");
    }
    if (!s.at_end())
        return make_error("unexpected trailing characters");

    // Ranges are checked only after all the syntax is read, and the day limit uses the parsed
    // year: 2023-02-29 fails and 2024-02-29 passes.
    TRY_VOID(in_range(t.month, 1, 12, "month"));
    TRY_VOID(in_range(t.day, 1, days_in_month(t.year, t.month), "day"));
    TRY_VOID(in_range(t.hour, 0, 23, "hour"));
    TRY_VOID(in_range(t.minute, 0, 59, "minute"));
    TRY_VOID(in_range(t.second, 0, 60, "second"));
    if (t.second == 60) {
        // A leap second is only valid at the end of a UTC minute 23:59.
        int utc_minutes = ((t.hour * 60 + t.minute - t.offset_minutes) % 1440 + 1440) % 1440;
        if (utc_minutes != 23 * 60 + 59)
            return make_error("the second component is out of range");
        // Storing the leap second as the last nanosecond of second 59 keeps the field within 0 to
        // 59.
        t.second = 59;
        t.nanosecond = 999'999'999;
    }
    return t;
}

Result<std::string> DateTime::format_rfc3339() const
{
    // Only four-digit years and offsets under a day fit the output form.
    if (year < 0 || year > 9999 || offset_minutes <= -24 * 60 || offset_minutes >= 24 * 60)
        return make_error("Failed to format date");
    // The year is written as two two-digit halves: 2024 gives "20" and "24", and 5 gives "00" and
    // "05".
    std::string out = two(year / 100) + two(year % 100) + "-" + two(month) + "-" + two(day) + "T" + two(hour) + ":"
        + two(minute) + ":" + two(second);
    if (nanosecond != 0) {
        auto digits = std::to_string(nanosecond);
        // The value is left-padded to nine digits and its trailing zeros are dropped, so 5000000
        // becomes "005000000" and then "005".
        digits.insert(0, 9 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        out += '.';
        out += digits;
    }
    if (offset_minutes == 0) {
        out += "Z";
    } else {
        // For example, -330 gives '-', then "05", ':' and "30".
        int magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
        out += offset_minutes < 0 ? '-' : '+';
        out += two(magnitude / 60);
        out += ':';
        out += two(magnitude % 60);
    }
    return out;
}

} // namespace saklavar::update
