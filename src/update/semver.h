#pragma once
// Semantic versions (major.minor.patch[-pre-release][+build]) and the two
// comparisons the update check needs.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace saklavar::update {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release; // dot-separated identifiers, empty when none
    std::vector<std::string> build;       // build metadata identifiers, empty when none

    static Result<SemVer> parse(std::string_view text);
    std::string to_string() const;
};

// Precedence: major, minor, patch, then pre-release (a version without one is
// greater); build metadata is ignored.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// Precedence, and when that ties the build metadata decides: identifiers in turn,
// digit-only ones as numbers and before the others, the others as text; with all
// compared identifiers equal the longer list is greater.
std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b);

// True when any part differs, build metadata included (compared as text).
bool differs(const SemVer& a, const SemVer& b);

} // namespace saklavar::update
