// The update server's answer: JSON text → release description.
#include "fuzz_check.h"
#include "update/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // With exceptions off, malformed text gives a discarded value rather than a throw.
    const auto json = nlohmann::ordered_json::parse(fuzz_text(data, size), nullptr, false);
    if (json.is_discarded())
        return 0;
    const auto manifest = saklavar::update::UpdateManifest::from_json(json);
    // A manifest without per-platform entries must carry the flat form.
    if (manifest && !manifest->platforms)
        FUZZ_CHECK(manifest->flat.has_value());
    return 0;
}
