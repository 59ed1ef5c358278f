#pragma once
// The small HTTP interface the update check and download need: one GET, the
// response head, then the body block by block. Implementations build a fresh
// connection per request and keep nothing between requests.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace saklavar::update {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A transfer slower than this for a whole window ends, so a server that trickles
// cannot hold a request open for ever.
struct LowSpeedLimit {
    std::uint32_t bytes_per_second = 0;
    std::chrono::seconds window{0};
};

struct HttpRequest {
    std::string url;
    HeaderList headers;
    std::optional<std::chrono::milliseconds> timeout; // bounds the whole request
    std::optional<std::string> proxy;                 // for every scheme; else the system settings
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
    // Plain http, for the URL or any redirect; off, only https is fetched.
    bool allow_insecure_transport = false;
    std::optional<LowSpeedLimit> low_speed;
    // A body (or a Content-Length) above this ends the request with an error.
    std::optional<std::uint64_t> max_body_bytes;
};

struct HttpResponseHead {
    long status = 0;
    std::string reason; // the status's reason phrase
    HeaderList headers;

    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
    bool is_success() const { return status >= 200 && status < 300; }
};

class HttpBodyReceiver {
public:
    virtual ~HttpBodyReceiver() = default;
    // The final response's head, before any of its body; false ends the request
    // successfully without reading the body.
    virtual bool on_head(const HttpResponseHead& head) = 0;
    // One block of the body as it arrived; an error ends the request with it.
    virtual Result<void> on_block(std::span<const std::uint8_t> block) = 0;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Fails with the client's message on transport errors (connection, TLS,
    // timeout) and with the receiver's error when it refused a block.
    virtual Result<HttpResponseHead> get(const HttpRequest& request, HttpBodyReceiver& receiver) = 0;
};

// Refuses a URL that is not https unless insecure transport is allowed.
Result<void> check_transport(std::string_view url, bool allow_insecure_transport);
std::string insecure_url_message(std::string_view shown_url);

// "the answer is larger than the limit of N bytes", the words both clients use.
std::string body_limit_message(std::uint64_t limit);

// libcurl's words for a transfer below the low-speed limit.
std::string low_speed_message(const LowSpeedLimit& limit);

// "<package>-updater/<version>", sent unless the caller gives its own User-Agent.
std::string updater_user_agent();

// This platform's client with the system's certificate store and proxy settings:
// libcurl, or WinHTTP on Windows.
std::shared_ptr<HttpClient> make_system_http_client();

// The standard reason phrase of a status code, empty when unknown.
std::string_view canonical_reason(long status);

// The reason phrase a response head reports: the standard one for a known status,
// else what the server sent.
std::string response_reason(long status, std::string_view received);

} // namespace saklavar::update
