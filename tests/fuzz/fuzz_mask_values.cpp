// The pieces of the engine a caller can reach with any bytes: value
// normalisation per type (the first byte picks it), and the stored table format.
#include "fuzz_check.h"
#include "masker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace saklavar::mask;
    if (size == 0)
        return 0;
    const auto value = fuzz_text(data + 1, size - 1);
    const auto type = static_cast<EntityType>(data[0] % kEntityTypeCount);
    (void)normalise(type, value);
    (void)parse_type(value);
    const auto store = PlaceholderStore::deserialise(value);
    if (store) {
        const auto again = PlaceholderStore::deserialise(store->serialise());
        FUZZ_CHECK(again.ok() && again->serialise() == store->serialise());
    }
    return 0;
}
