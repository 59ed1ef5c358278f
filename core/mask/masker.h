#pragma once
// Masking and restoring text with placeholders kept in a PlaceholderStore.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "entity_type.h"
#include "placeholder_store.h"

namespace saklavar::mask {

class CustomTerms;

struct MaskedEntity {
    EntityType type;
    std::size_t start; // Unicode code points into the input
    std::size_t end;
    std::string placeholder;
};

struct MaskResult {
    std::string masked;
    std::vector<MaskedEntity> entities;
};

// Byte ranges of one restored placeholder: where it was in the input, where its
// original writing is in the output (documents rewrite their runs from these).
struct RestoredSpan {
    std::size_t input_begin;
    std::size_t input_end;
    std::size_t text_begin;
    std::size_t text_end;
};

struct UnmaskResult {
    std::string text;
    std::vector<std::string> unknown; // placeholders the store does not know, each once
    std::vector<RestoredSpan> restored;
};

// The key under which equal values share one placeholder: digits only for numbers,
// compact upper case for IBANs and plates, the last ten digits of a phone number,
// Turkish lower case with single spaces for names and addresses.
std::string normalise(EntityType type, std::string_view value);

// Fails only for text that is not valid UTF-8. `terms`, when given, are the user's own
// always-mask and never-mask terms, applied on top of what the scanner finds. Where
// unmasking the result might bring back another writing than the one that stood there,
// the store remembers the place.
Result<MaskResult> mask_text(
    std::string_view text, TypeSet types, PlaceholderStore& store, const CustomTerms* terms = nullptr);

// Replaces every placeholder the store knows with the writing that stood in the same
// surroundings when the text was masked, else with the one that fits its line (see
// PlaceholderStore::writing). Tolerates what language models do to placeholders:
// "[kisi_1]", "[ KISI 1 ]", "[KİŞİ-1]".
UnmaskResult unmask_text(std::string_view text, const PlaceholderStore& store);

} // namespace saklavar::mask
