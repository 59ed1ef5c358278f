#include "core/run_core.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif
#include <algorithm>
#include <cstdlib>
#include <string_view>

int main()
{
#if defined(M_ARENA_MAX)
    // Every server thread would otherwise keep its own malloc arena full of
    // freed request and vault buffers: with a large placeholder table that
    // doubles the resident size for nothing.
    mallopt(M_ARENA_MAX, 2);
#endif
#if defined(NRV_KASA_TEST_BUILD)
    // The test build only: NRV_KASA_TEST_KDF=fast gives new vaults Argon2id's
    // minimum cost so the suite does not spend minutes deriving keys. The shipped
    // program is compiled without this, so its environment cannot weaken a vault.
    saklavar::core::CoreOptions options;
    const char* setting = std::getenv("NRV_KASA_TEST_KDF");
    if (setting != nullptr && std::string_view(setting) == "fast")
        options.new_vaults = saklavar::core::KdfStrength::fast_for_tests;
    if (const char* records = std::getenv("NRV_KASA_TEST_JOURNAL_RECORDS"); records != nullptr)
        options.journal_fold_records = std::max<std::size_t>(1, std::strtoul(records, nullptr, 10));
#if defined(_WIN32)
    // Windows tests run under Wine, whose TCP table names no owning process.
    options.serve_untraced_peers = true;
#endif
#else
    const saklavar::core::CoreOptions options;
#endif
    return saklavar::core::run_core(options);
}
