#pragma once
// The HTTP client over libcurl: a fresh easy handle per request, certificate and
// host-name verification against the system store, up to 10 redirects, the proxy
// environment variables, a fixed User-Agent.
#include <filesystem>
#include <optional>

#include "update/http_client.h"

namespace saklavar::update {

class CurlHttpClient final : public HttpClient {
public:
    // trusted_ca_file replaces the system store (tests with their own CA); the
    // shipped program passes nothing.
    explicit CurlHttpClient(std::optional<std::filesystem::path> trusted_ca_file = std::nullopt);

    Result<HttpResponseHead> get(const HttpRequest& request, HttpBodyReceiver& receiver) override;

private:
    std::optional<std::filesystem::path> trusted_ca_file_;
};

} // namespace saklavar::update
