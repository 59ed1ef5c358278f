#pragma once
#include <string>
#include <string_view>

namespace saklavar::config {

// `bytes` as valid UTF-8: each maximal ill-formed subsequence becomes one U+FFFD.
std::string repair_utf8(std::string_view bytes);

} // namespace saklavar::config
