// core_health over libcurl (Linux).
#include "core_health.h"

#include <curl/curl.h>

#include <memory>

namespace saklavar {
namespace {

constexpr long REQUEST_LIMIT_MS = 3000;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

} // namespace

Result<nlohmann::json> core_health(std::uint16_t port)
{
    std::string url = "http://" + std::string(CORE_HOST) + ":" + std::to_string(port) + "/health";
    std::string sending_failed = "error sending request for url (" + url + ")";

    // A fresh handle per call: no connection is reused between calls.
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return make_error(sending_failed);
    std::string body;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, REQUEST_LIMIT_MS);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*"); // the loopback core is never behind a proxy
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);

    CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        // Headers arrived, so the request went through; the body broke off.
        if (status != 0)
            return make_error("request or response body error");
        return make_error(sending_failed);
    }
    auto value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded())
        return make_error("error decoding response body");
    return value;
}

} // namespace saklavar
