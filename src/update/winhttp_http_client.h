#pragma once
// The HTTP client over WinHTTP: a fresh session and connection per request,
// certificates checked against the system store, the explicit proxy or else the
// user's proxy settings (fixed proxy and bypass list, automatic detection and
// configuration scripts), up to 10 redirects, a fixed User-Agent.
#include "update/http_client.h"

namespace saklavar::update {

class WinHttpClient final : public HttpClient {
public:
    Result<HttpResponseHead> get(const HttpRequest& request, HttpBodyReceiver& receiver) override;
};

} // namespace saklavar::update
