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

// A text that does not parse is never repeated in the message: it may hold a password.
Result<ParsedUrl> parse_absolute_url(std::string_view text);

// The URL with any user name and password left out, for error messages; a text
// that does not parse is not shown at all.
std::string url_without_credentials(std::string_view text);

// Whether both URLs parse and name the same scheme, host and port (a missing port
// is the scheme's default).
bool same_origin(std::string_view a, std::string_view b);

inline constexpr const char* kUnreadableUrlText = "(a URL that could not be read)";

} // namespace saklavar::update
