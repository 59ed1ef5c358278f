#pragma once
// How deeply a JSON text nests, found without parsing it. Bodies are checked
// before they reach the JSON library, whose serialiser and comparisons recurse
// once per level: a few hundred kilobytes of brackets would end the process.
#include <cstddef>
#include <string_view>

namespace saklavar::core {

// No request of this API nests deeper than a few levels.
inline constexpr std::size_t MAX_JSON_NESTING = 32;

// True when no array or object in `text` lies deeper than `limit` levels.
// Brackets inside strings do not count; the text need not be valid JSON.
bool json_nesting_within(std::string_view text, std::size_t limit = MAX_JSON_NESTING);

} // namespace saklavar::core
