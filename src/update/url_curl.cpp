/*
 * Implements the URL helpers on libcurl's parser. parsed builds a handle from text, accepting any
 * scheme, and part reads one component back as an owned string; url_without_credentials and
 * same_origin are built from these two. parse_absolute_url keeps its own handle so it can report
 * libcurl's error text. When a text does not parse or a part cannot be read, the helpers return
 * the unreadable-URL placeholder or false, not an error.
 */
#include "update/url.h"

#include <memory>
#include <optional>

#include <curl/curl.h>

namespace saklavar::update {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

using Url = std::unique_ptr<CURLU, UrlDeleter>;

// Returns an empty handle both when allocation fails and when libcurl rejects the text, so callers
// only need to test for null.
Url parsed(std::string_view text)
{
    Url url(curl_url());
    std::string owned(text);
    if (!url || owned.find('\0') != std::string::npos
        || curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;
    return url;
}

// The flags pass straight to curl_url_get; same_origin passes CURLU_DEFAULT_PORT so that a URL
// without a port reports its scheme's default port.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0)
{
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK)
        return std::nullopt;
    std::unique_ptr<char, CurlTextDeleter> text(raw);
    return std::string(text.get());
}

// Lower-cases ASCII letters only, so the result does not depend on the C locale.
std::string lower(std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

Result<ParsedUrl> parse_absolute_url(std::string_view text)
{
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url)
        return make_error("out of memory while parsing a URL");
    std::string owned(text);
    if (owned.find('\0') != std::string::npos)
        return make_error("invalid URL: contains a NUL character");
    // No default scheme: a relative URL or a bare host name is an error. Any
    // scheme is syntax here; which ones may be fetched is the client's rule.
    if (auto rc = curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK)
        return make_error(std::string("invalid URL: ") + curl_url_strerror(rc));
    char* raw = nullptr;
    if (auto rc = curl_url_get(url.get(), CURLUPART_SCHEME, &raw, 0); rc != CURLUE_OK)
        return make_error(std::string("invalid URL: ") + curl_url_strerror(rc));
    std::unique_ptr<char, CurlTextDeleter> scheme(raw);
    raw = nullptr;
    if (auto rc = curl_url_get(url.get(), CURLUPART_URL, &raw, 0); rc != CURLUE_OK)
        return make_error(std::string("invalid URL: ") + curl_url_strerror(rc));
    std::unique_ptr<char, CurlTextDeleter> normalised(raw);
    return ParsedUrl{normalised.get(), scheme.get()};
}

std::string url_without_credentials(std::string_view text)
{
    auto url = parsed(text);
    if (!url)
        return kUnreadableUrlText;
    // Setting a part to nullptr clears it, so the URL read back carries neither a user name nor a
    // password.
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    return part(url.get(), CURLUPART_URL).value_or(kUnreadableUrlText);
}

bool same_origin(std::string_view a, std::string_view b)
{
    auto first = parsed(a);
    auto second = parsed(b);
    if (!first || !second)
        return false;
    for (auto which : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        auto one = part(first.get(), which, CURLU_DEFAULT_PORT);
        auto other = part(second.get(), which, CURLU_DEFAULT_PORT);
        // If a part cannot be read on either side, the two origins count as different.
        if (!one || !other || lower(*one) != lower(*other))
            return false;
    }
    return true;
}

} // namespace saklavar::update
