#pragma once
#include <string_view>

namespace saklavar::config {

// The media type of a page-table key, from its extension.
std::string_view media_type_for(std::string_view key);

} // namespace saklavar::config
