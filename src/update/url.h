#pragma once
// Absolute URLs, checked by libcurl's own URL parser so what we accept is exactly
// what the client will request.
#include <string>
#include <string_view>

#include "common/result.h"

namespace saklavar::update {

struct ParsedUrl {
    std::string text;   // the normalised URL
    std::string scheme; // lower case
};

Result<ParsedUrl> parse_absolute_url(std::string_view text);

// The URL with any user name and password left out, for error messages.
std::string url_without_credentials(std::string_view text);

} // namespace saklavar::update
