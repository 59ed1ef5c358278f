// Paths the web view asks the local origin for, against the compiled page table.
#include "config/asset_path.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace saklavar::config;
    const auto path = fuzz_text(data, size);
    const auto normalized = normalize_request_path(path);
    for (const auto& key : candidate_keys(normalized))
        FUZZ_CHECK(!key.empty() && key.front() == '/');
    const auto found = find_asset(compiled_page_table(), path);
    if (found)
        FUZZ_CHECK(found->key.find("/../") == std::string::npos);
    return 0;
}
