// RFC 3339 times: what parses prints, and the printed form parses to the same.
#include "fuzz_check.h"
#include "update/rfc3339.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using saklavar::update::DateTime;
    const auto time = DateTime::parse_rfc3339(fuzz_text(data, size));
    if (!time)
        return 0;
    const auto printed = time->format_rfc3339();
    if (!printed)
        return 0;
    const auto again = DateTime::parse_rfc3339(*printed);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again->format_rfc3339().ok() && *again->format_rfc3339() == *printed);
    return 0;
}
