// Semantic versions: parse, print, parse again; comparisons stay consistent.
#include "fuzz_check.h"
#include "update/semver.h"

// Parses the input as a semantic version, then prints and reparses it. The copy must not differ
// and must compare equal with build metadata. Precedence against 1.0.0-rc.1+5 must agree in both
// argument orders.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace saklavar::update;
    const auto version = SemVer::parse(fuzz_text(data, size));
    if (!version)
        return 0;
    const auto again = SemVer::parse(version->to_string());
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(!differs(*version, *again));
    FUZZ_CHECK(compare_with_build(*version, *again) == std::strong_ordering::equal);
    const auto base = SemVer::parse("1.0.0-rc.1+5");
    FUZZ_CHECK((compare_precedence(*version, *base) < 0) == (compare_precedence(*base, *version) > 0));
    return 0;
}
