/*
 * Parsing splits at the first '+' and then at the first '-' before it, so build metadata and the
 * pre-release are removed before the three dot-separated numbers are read. compare_precedence
 * orders by the numbers and then the pre-release, and compare_with_build uses the build metadata
 * to break ties. differs tests exact equality of every part.
 */
#include "update/semver.h"

#include <algorithm>

namespace saklavar::update {
namespace {

bool is_digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Result<std::uint64_t> parse_number(std::string_view part, std::string_view what)
{
    if (!is_digits(part))
        return make_error("invalid " + std::string(what) + " version number \"" + std::string(part) + "\"");
    // "0" is allowed, but "01" is rejected.
    if (part.size() > 1 && part[0] == '0')
        return make_error("invalid leading zero in " + std::string(what) + " version number");
    std::uint64_t value = 0;
    for (char c : part) {
        auto digit = static_cast<std::uint64_t>(c - '0');
        // This test matches value*10+digit > UINT64_MAX without overflowing, so
        // 18446744073709551615 parses and 18446744073709551616 fails.
        if (value > (UINT64_MAX - digit) / 10)
            return make_error("value of " + std::string(what) + " version number exceeds the maximum");
        value = value * 10 + digit;
    }
    return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release)
{
    std::string_view what = pre_release ? "pre-release" : "build metadata";
    std::vector<std::string> identifiers;
    std::size_t start = 0;
    while (true) {
        auto dot = text.find('.', start);
        // The text is split at dots; an empty piece, such as one from "rc..1" or a trailing dot,
        // is rejected next.
        auto id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty())
            return make_error("empty identifier in " + std::string(what));
        if (!std::all_of(id.begin(), id.end(), is_identifier_char))
            return make_error("unexpected character in " + std::string(what) + " identifier \"" + std::string(id) + "\"");
        // Leading zeros are refused only in numeric pre-release identifiers, so "01" fails in a
        // pre-release but passes in build metadata, and "0a" passes in both.
        if (pre_release && is_digits(id) && id.size() > 1 && id[0] == '0')
            return make_error("invalid leading zero in pre-release identifier \"" + std::string(id) + "\"");
        identifiers.emplace_back(id);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return identifiers;
}

// Digit strings of any length, compared as numbers without overflow.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b)
{
    // After leading zeros are stripped, longer text means a larger number, and all-zero strings
    // become empty and compare equal. For example, "0010" against "9" compares "10" with "9", and
    // "10" wins by length.
    auto strip = [](std::string_view s) {
        auto first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : s.substr(first);
    };
    a = strip(a);
    b = strip(b);
    if (a.size() != b.size())
        return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

// Digit-only identifiers compare as numbers and sort before the others, which
// compare as ASCII text; the longer list wins a tie.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    auto count = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < count; ++i) {
        bool a_num = is_digits(a[i]);
        bool b_num = is_digits(b[i]);
        std::strong_ordering order = std::strong_ordering::equal;
        if (a_num && b_num)
            order = compare_numeric(a[i], b[i]);
        else if (a_num != b_num)
            order = a_num ? std::strong_ordering::less : std::strong_ordering::greater;
        else
            order = a[i].compare(b[i]) <=> 0;
        if (order != 0)
            return order;
    }
    // When the shared identifiers are equal, the longer list wins, so alpha.1 is greater than
    // alpha.
    return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += '.';
        out += p;
    }
    return out;
}

} // namespace

Result<SemVer> SemVer::parse(std::string_view text)
{
    if (text.empty())
        return make_error("empty string, expected a semver version");
    SemVer v;
    auto plus = text.find('+');
    auto core_and_pre = text.substr(0, plus);
    if (plus != std::string_view::npos)
        v.build = TRY(parse_identifiers(text.substr(plus + 1), false));
    // The dash is looked for only before the '+', so a '-' in build metadata never starts a
    // pre-release; "1.0.0-x-y" has the pre-release "x-y".
    auto dash = core_and_pre.find('-');
    auto core = core_and_pre.substr(0, dash);
    if (dash != std::string_view::npos)
        v.pre_release = TRY(parse_identifiers(core_and_pre.substr(dash + 1), true));

    auto first_dot = core.find('.');
    if (first_dot == std::string_view::npos)
        return make_error("unexpected end of input while parsing minor version number");
    auto second_dot = core.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos)
        return make_error("unexpected end of input while parsing patch version number");
    v.major = TRY(parse_number(core.substr(0, first_dot), "major"));
    v.minor = TRY(parse_number(core.substr(first_dot + 1, second_dot - first_dot - 1), "minor"));
    v.patch = TRY(parse_number(core.substr(second_dot + 1), "patch"));
    return v;
}

std::string SemVer::to_string() const
{
    // Any text that parse accepted comes back unchanged, since numbers with leading zeros were
    // rejected and identifiers are kept as given.
    auto text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) {
        text += '-';
        text += join(pre_release);
    }
    if (!build.empty()) {
        text += '+';
        text += join(build);
    }
    return text;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b)
{
    if (auto c = a.major <=> b.major; c != 0)
        return c;
    if (auto c = a.minor <=> b.minor; c != 0)
        return c;
    if (auto c = a.patch <=> b.patch; c != 0)
        return c;
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    return compare_identifiers(a.pre_release, b.pre_release);
}

std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b)
{
    if (auto c = compare_precedence(a, b); c != 0)
        return c;
    // For example, 1.0.0+build.10 is greater than 1.0.0+build.9.
    return compare_identifiers(a.build, b.build);
}

bool differs(const SemVer& a, const SemVer& b)
{
    // Build identifiers are compared as text here, so "+01" and "+1" differ, although
    // compare_with_build treats them as equal.
    return a.major != b.major || a.minor != b.minor || a.patch != b.patch || a.pre_release != b.pre_release
        || a.build != b.build;
}

} // namespace saklavar::update
