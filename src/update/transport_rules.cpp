// The limits every update request keeps, whichever client carries it.
#include <string>

#include "update/http_client.h"
#include "update/url.h"

namespace saklavar::update {

// Any URL passes when insecure transport is allowed, without even being parsed; otherwise it must
// parse as absolute and its scheme must be exactly "https", and the refusal shows the URL with its
// credentials removed.
Result<void> check_transport(std::string_view url, bool allow_insecure_transport)
{
    if (allow_insecure_transport)
        return {};
    auto parsed = TRY(parse_absolute_url(url));
    if (parsed.scheme != "https")
        return make_error(insecure_url_message(url_without_credentials(url)));
    return {};
}

// Takes the URL as it should be shown, so callers strip credentials first, as check_transport
// does.
std::string insecure_url_message(std::string_view shown_url)
{
    return std::string(shown_url)
        + " is not an https URL, and the updater fetches nothing else unless `dangerousInsecureTransportProtocol` is set";
}

std::string body_limit_message(std::uint64_t limit)
{
    return "the answer is larger than the limit of " + std::to_string(limit) + " bytes";
}

std::string low_speed_message(const LowSpeedLimit& limit)
{
    return "Operation too slow. Less than " + std::to_string(limit.bytes_per_second) + " bytes/sec transferred the last "
        + std::to_string(limit.window.count()) + " seconds";
}

} // namespace saklavar::update
