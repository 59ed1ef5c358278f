// The masking engine on arbitrary bytes: what masks must unmask to the input,
// with every type on, each input with a fresh table.
#include "fuzz_check.h"
#include "masker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace saklavar::mask;
    PlaceholderStore store;
    const auto text = fuzz_text(data, size);
    const auto masked = mask_text(text, TypeSet::all(), store);
    if (!masked)
        return 0;
    for (const auto& entity : masked->entities)
        FUZZ_CHECK(entity.start < entity.end);
    // Unmasking reads anything shaped like a known placeholder as one, also in
    // the input itself; the promise holds for texts that unmasking leaves alone.
    const auto as_given = unmask_text(text, store);
    if (as_given.text == text) {
        const auto restored = unmask_text(masked->masked, store);
        FUZZ_CHECK(restored.unknown == as_given.unknown);
        if (restored.text != text) {
            // Spellings of one value that differ only in case or spacing share a
            // placeholder and come back as the first one seen; what comes back
            // must still mask to the same text.
            const auto again = mask_text(restored.text, TypeSet::all(), store);
            FUZZ_CHECK(again.ok() && again->masked == masked->masked);
        }
    }
    // The table as the vault keeps it reads back the same.
    {
        const auto again = PlaceholderStore::deserialise(store.serialise());
        FUZZ_CHECK(again.ok() && again->serialise() == store.serialise());
    }
    return 0;
}
