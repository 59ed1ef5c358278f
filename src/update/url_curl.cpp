#include "update/url.h"

#include <memory>

#include <curl/curl.h>

namespace saklavar::update {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// How a URL is named in a message: a text that may carry a password is not repeated.
std::string quoted(const std::string& text)
{
    return text.find('@') == std::string::npos ? "\"" + text + "\"" : "(with credentials left out)";
}

} // namespace

Result<ParsedUrl> parse_absolute_url(std::string_view text)
{
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url)
        return make_error("out of memory while parsing a URL");
    std::string owned(text);
    if (owned.find('\0') != std::string::npos)
        return make_error("invalid URL " + quoted(owned) + ": contains a NUL character");
    // No default scheme: a relative URL or a bare host name is an error. Any
    // scheme is syntax here; which ones may be fetched is the client's rule.
    if (auto rc = curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK)
        return make_error("invalid URL " + quoted(owned) + ": " + curl_url_strerror(rc));
    char* raw = nullptr;
    if (auto rc = curl_url_get(url.get(), CURLUPART_SCHEME, &raw, 0); rc != CURLUE_OK)
        return make_error("invalid URL " + quoted(owned) + ": " + curl_url_strerror(rc));
    std::unique_ptr<char, CurlTextDeleter> scheme(raw);
    raw = nullptr;
    if (auto rc = curl_url_get(url.get(), CURLUPART_URL, &raw, 0); rc != CURLUE_OK)
        return make_error("invalid URL " + quoted(owned) + ": " + curl_url_strerror(rc));
    std::unique_ptr<char, CurlTextDeleter> normalised(raw);
    return ParsedUrl{normalised.get(), scheme.get()};
}

std::string url_without_credentials(std::string_view text)
{
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    std::string owned(text);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return owned;
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    char* raw = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK)
        return owned;
    std::unique_ptr<char, CurlTextDeleter> cleaned(raw);
    return cleaned.get();
}

} // namespace saklavar::update
