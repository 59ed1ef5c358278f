#pragma once
// Checks for request headers that come from the page.
#include <string_view>

#include "common/result.h"
#include "update/http_client.h"

namespace saklavar::update {

// A header name is an RFC 9110 token; a value holds no control characters but tab.
Result<void> validate_header(std::string_view name, std::string_view value);

bool has_header(const HeaderList& headers, std::string_view name);
bool header_name_equals(std::string_view a, std::string_view b);

} // namespace saklavar::update
