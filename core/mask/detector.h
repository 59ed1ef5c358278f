#pragma once
// Finds personal data in Turkish text in one left-to-right pass.
#include <cstddef>
#include <string_view>
#include <vector>

#include "entity_type.h"

namespace saklavar::mask {

struct Span {
    std::size_t begin; // byte offsets into the scanned text
    std::size_t end;
    EntityType type;
    friend bool operator==(const Span&, const Span&) = default;
};

// Non-overlapping spans of the requested types, ordered by position. Overlapping
// candidates are settled first: the longest wins, then the most specific type.
// The text must be valid UTF-8 (malformed bytes are treated as punctuation).
std::vector<Span> find_entities(std::string_view text, TypeSet types);

} // namespace saklavar::mask
