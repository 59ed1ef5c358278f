// Absolute URLs where libcurl is not built: the generic syntax (scheme ":" "//"
// authority path), checked and normalised the way libcurl's parser does on the
// other platform (scheme and host in lower case, an empty path becomes "/").
#include "update/url.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace saklavar::update {
namespace {

// ASCII-only helpers, so results never depend on the C locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Holds the pieces that are joined back into the normalised URL; userinfo and port keep their
// separators, so joining is plain concatenation.
struct Parts {
    std::string scheme;
    std::string userinfo; // with its "@", empty when none
    std::string host;
    std::string port;     // with its ":", empty when none
    std::string rest;     // path, query and fragment
};

// Why the text is not an absolute URL, or its parts.
std::optional<std::string> split(std::string_view text, Parts& parts)
{
    if (text.empty())
        return "no URL given";
    // Every control byte, space and DEL is refused anywhere in the text.
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return "malformed input to a URL function";
    }
    // The scheme ends at the first colon and must start with a letter. For example,
    // "example.com:80" passes this step but then fails the "//" check with "no host part".
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text.front()))
        return "no scheme in the URL";
    for (char c : text.substr(0, colon))
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
            return "bad scheme";
    if (text.substr(colon + 1, 2) != "//")
        return "no host part in the URL";
    parts.scheme.resize(colon);
    std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), parts.scheme.begin(), lower);

    // The authority runs from just after "://" to the first "/", "?" or "#"; everything from that
    // point on is kept unchanged as rest.
    auto authority_start = colon + 3;
    auto authority_end = text.find_first_of("/?#", authority_start);
    auto authority = text.substr(authority_start, authority_end == std::string_view::npos
                                                      ? std::string_view::npos
                                                      : authority_end - authority_start);
    parts.rest = authority_end == std::string_view::npos ? "" : std::string(text.substr(authority_end));

    // The last "@" ends the userinfo, so an "@" inside a password stays part of the userinfo.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        parts.userinfo = std::string(authority.substr(0, at + 1));
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    // A bracketed IPv6 literal keeps its brackets in host. Only hex digits, ":" and "." may appear
    // inside the brackets, and anything after "]" must be a port.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return "bad IPv6 address";
        for (char c : authority.substr(1, close - 1))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return "bad IPv6 address";
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
        if (!port.empty() && port.front() != ':')
            return "bad port number";
    } else if (auto last = authority.rfind(':'); last != std::string_view::npos) {
        // Without brackets, the last colon splits off the port, so "a:b:80" leaves host "a:b",
        // which the character check below still accepts.
        host = authority.substr(0, last);
        port = authority.substr(last);
    }
    if (host.empty())
        return "no host part in the URL";
    // Bytes at or above 0x80 pass, so non-ASCII host names are kept as given apart from case.
    for (char c : host)
        if (c != '[' && c != ']' && c != ':' && !is_alpha(c) && !is_digit(c) && c != '-' && c != '.' && c != '_'
            && c != '~' && c != '%' && static_cast<unsigned char>(c) < 0x80)
            return "bad host name";
    if (!port.empty()) {
        auto digits = port.substr(1);
        // The length check comes first, so std::stoul never sees more than five digits and cannot
        // throw; both ":" alone and ":65536" are refused.
        if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), is_digit)
            || std::stoul(std::string(digits)) > 65535)
            return "bad port number";
    }
    parts.host.resize(host.size());
    std::transform(host.begin(), host.end(), parts.host.begin(), lower);
    parts.port = std::string(port);
    if (parts.rest.empty() || parts.rest.front() != '/')
        parts.rest.insert(0, "/");
    return std::nullopt;
}

} // namespace

Result<ParsedUrl> parse_absolute_url(std::string_view text)
{
    // The NUL test comes before split, which would otherwise report a NUL as a control byte.
    if (text.find('\0') != std::string_view::npos)
        return make_error("invalid URL: contains a NUL character");
    Parts parts;
    if (auto why = split(text, parts))
        return make_error("invalid URL: " + *why);
    return ParsedUrl{parts.scheme + "://" + parts.userinfo + parts.host + parts.port + parts.rest, parts.scheme};
}

std::string url_without_credentials(std::string_view text)
{
    Parts parts;
    if (text.find('\0') != std::string_view::npos || split(text, parts))
        return kUnreadableUrlText;
    // Userinfo is left out of the join; on any parse failure only the placeholder is returned.
    return parts.scheme + "://" + parts.host + parts.port + parts.rest;
}

bool same_origin(std::string_view a, std::string_view b)
{
    Parts first, second;
    if (a.find('\0') != std::string_view::npos || b.find('\0') != std::string_view::npos || split(a, first)
        || split(b, second))
        return false;
    // Explicit ports are compared as numbers, so ":080" matches ":80". A missing port becomes the
    // scheme's default, or an empty string for schemes other than http and https, which matches
    // only another missing port.
    auto port = [](const Parts& parts) -> std::string {
        if (!parts.port.empty())
            return std::to_string(std::stoul(parts.port.substr(1)));
        if (parts.scheme == "https")
            return "443";
        if (parts.scheme == "http")
            return "80";
        return "";
    };
    // split already lower-cased scheme and host, so this comparison ignores their case.
    return first.scheme == second.scheme && first.host == second.host && port(first) == port(second);
}

} // namespace saklavar::update
