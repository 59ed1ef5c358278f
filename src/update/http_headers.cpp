/*
 * Checks header names and values before they go into a request, builds the updater's User-Agent
 * from the package identity, and compares header names without regard to ASCII case.
 */
#include "update/http_headers.h"

#include <algorithm>
#include <string>

#include <saklavar/app_identity.h>

namespace saklavar::update {
namespace {

bool is_token_char(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // Apart from letters and digits, only these characters may appear in a name, so a space, colon
    // or empty name is refused.
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

Result<void> validate_header(std::string_view name, std::string_view value)
{
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); }))
        return make_error("invalid HTTP header name \"" + std::string(name) + "\"");
    for (char ch : value) {
        auto c = static_cast<unsigned char>(ch);
        // Tab is the only control character allowed in a value. CR and LF are refused, so a value
        // cannot start a new header line.
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return make_error("invalid HTTP header value for \"" + std::string(name) + "\"");
    }
    return {};
}

std::string updater_user_agent()
{
    return std::string(identity::kPackageName) + "-updater/" + std::string(identity::kVersion);
}

bool header_name_equals(std::string_view a, std::string_view b)
{
    // Only ASCII letters are folded, so "Content-Type" equals "content-type" but names of
    // different lengths never match.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool has_header(const HeaderList& headers, std::string_view name)
{
    // Returns true when any entry matches, however many there are.
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return header_name_equals(h.first, name); });
}

} // namespace saklavar::update
