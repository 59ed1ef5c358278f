/*
 * Parses an absolute URL with libcurl's URL handle and returns its normalised text and scheme. The
 * handle and each string libcurl hands back are held by a unique_ptr whose deleter calls
 * curl_url_cleanup or curl_free, so every early error return releases whatever was allocated so
 * far.
 */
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

} // namespace

Result<ParsedUrl> parse_absolute_url(std::string_view text)
{
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url)
        return make_error("out of memory while parsing a URL");
    std::string owned(text);
    // Checked before parsing because c_str() would end the text at the first NUL, and libcurl
    // would then see a shorter URL than the caller gave.
    if (owned.find('\0') != std::string::npos)
        return make_error("invalid URL \"" + owned + "\": contains a NUL character");
    // No default scheme: a relative URL or a bare host name is an error.
    if (auto rc = curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0); rc != CURLUE_OK)
        return make_error("invalid URL \"" + owned + "\": " + curl_url_strerror(rc));
    char* raw = nullptr;
    if (auto rc = curl_url_get(url.get(), CURLUPART_SCHEME, &raw, 0); rc != CURLUE_OK)
        return make_error("invalid URL \"" + owned + "\": " + curl_url_strerror(rc));
    std::unique_ptr<char, CurlTextDeleter> scheme(raw);
    raw = nullptr;
    if (auto rc = curl_url_get(url.get(), CURLUPART_URL, &raw, 0); rc != CURLUE_OK)
        return make_error("invalid URL \"" + owned + "\": " + curl_url_strerror(rc));
    std::unique_ptr<char, CurlTextDeleter> normalised(raw);
    // Both texts are copied into std::string before the unique_ptrs free libcurl's buffers on
    // return.
    return ParsedUrl{normalised.get(), scheme.get()};
}

} // namespace saklavar::update
