// core_health over WinHTTP (Windows): straight to the loopback core, never
// through a proxy, no redirects followed, at most 3 seconds for the whole call.
#include "core_health.h"

#include <windows.h>

#include <winhttp.h>

#include <chrono>
#include <memory>
#include <type_traits>

#include "common/windows_text.h"

namespace saklavar {
namespace {

constexpr std::chrono::milliseconds REQUEST_LIMIT{3000};

struct InternetDeleter {
    void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<std::remove_pointer_t<HINTERNET>, InternetDeleter>;

// What is left of the request's limit, for WinHTTP's per-step timeouts.
class Deadline {
public:
    Deadline() : end_(std::chrono::steady_clock::now() + REQUEST_LIMIT) {}
    int remaining_ms() const
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    // Gives every following step at most what is left; false once nothing is.
    bool limit(HINTERNET request) const
    {
        int left = remaining_ms();
        if (left <= 0 || !::WinHttpSetTimeouts(request, left, left, left, left))
            return false;
        // Waiting for the response headers has a timeout of its own (90 s by default).
        DWORD headers_limit = static_cast<DWORD>(left);
        ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headers_limit, sizeof headers_limit);
        return true;
    }

private:
    std::chrono::steady_clock::time_point end_;
};

} // namespace

Result<nlohmann::json> core_health(std::uint16_t port)
{
    std::string url = "http://" + std::string(CORE_HOST) + ":" + std::to_string(port) + "/health";
    auto sending_failed = [&] { return make_error("error sending request for url (" + url + ")"); };
    auto body_failed = [] { return make_error("request or response body error"); };

    Deadline deadline;
    // A fresh session per call: no connection is reused between calls. No user
    // agent: the request carries no header of ours.
    Internet session(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return sending_failed();
    auto host = wide_from_utf8(CORE_HOST);
    Internet connection(::WinHttpConnect(session.get(), host.c_str(), port, 0));
    if (!connection)
        return sending_failed();
    Internet request(::WinHttpOpenRequest(connection.get(), L"GET", L"/health", nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request)
        return sending_failed();
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    ::WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    if (!deadline.limit(request.get()) ||
        !::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !deadline.limit(request.get()) || !::WinHttpReceiveResponse(request.get(), nullptr))
        return sending_failed();

    // The headers arrived, so the request went through; from here a failure is the body's.
    DWORD declared_length = 0;
    DWORD size = sizeof declared_length;
    bool has_length = ::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                            WINHTTP_HEADER_NAME_BY_INDEX, &declared_length, &size,
                                            WINHTTP_NO_HEADER_INDEX);
    std::string body;
    for (;;) {
        if (!deadline.limit(request.get()))
            return body_failed();
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(request.get(), &available))
            return body_failed();
        if (available == 0)
            break;
        std::string block(available, '\0');
        DWORD read = 0;
        if (!::WinHttpReadData(request.get(), block.data(), available, &read))
            return body_failed();
        if (read == 0)
            break;
        body.append(block.data(), read);
    }
    // A connection closed before the declared length is a cut body, not an answer.
    if (has_length && body.size() < declared_length)
        return body_failed();

    auto value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded())
        return make_error("error decoding response body");
    return value;
}

} // namespace saklavar
