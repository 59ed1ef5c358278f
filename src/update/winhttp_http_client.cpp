/*
 * Performs one HTTP GET through WinHTTP and streams the final response to an HttpBodyReceiver,
 * following rules modelled on libcurl. WinHttpClient::get builds an Exchange. Its run loop opens a
 * fresh session, connection and request for each hop, chooses a proxy, sets options and headers,
 * sends, reads the head, and then either follows a 3xx Location itself or hands head and body to
 * the receiver. SpeedWindow applies the low-speed rule, and the remaining deadline is re-applied
 * to WinHTTP's timeouts before each blocking call. Errors are worded like libcurl's and show the
 * URL without credentials.
 */
#include "update/winhttp_http_client.h"

#include <windows.h>
#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/windows_text.h"
#include "update/http_headers.h"
#include "update/package_download.h"
#include "update/url.h"

namespace saklavar::update {
namespace {

using Clock = std::chrono::steady_clock;

// Ten redirects may be followed; an eleventh 3xx with a Location fails in run.
constexpr DWORD kMaxRedirects = 10;
// Each read asks for at most 64 KiB, the size of the block passed to on_block.
constexpr std::size_t kBlockSize = 64 * 1024;

// Used for session, connection and request handles alike.
struct HandleCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Strings WinHTTP allocates for proxy settings are released with GlobalFree.
struct GlobalText {
    LPWSTR text = nullptr;
    ~GlobalText()
    {
        if (text)
            GlobalFree(text);
    }
    // A null pointer and a zero-length string both count as no setting.
    bool empty() const { return !text || !*text; }
};

// Strips spaces, tabs, CR and LF from both ends; text that is all blank yields an empty string.
std::wstring trim(std::wstring_view text)
{
    auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring_view::npos)
        return {};
    auto last = text.find_last_not_of(L" \t\r\n");
    return std::wstring(text.substr(first, last - first + 1));
}

// Header bytes as WinHTTP's UTF-16, one code unit per byte, so bytes above 0x7F
// reach the wire as they came instead of being re-encoded.
std::wstring wide_from_bytes(std::string_view bytes)
{
    // Example: byte 0xC3 becomes the single code unit U+00C3, never a character decoded from
    // UTF-8.
    std::wstring out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

// libcurl's low-speed rule: fewer than the limit's bytes per second over a whole
// window ends the transfer.
class SpeedWindow {
public:
    // The window starts at construction, so the object must be made just before the waiting it
    // measures.
    explicit SpeedWindow(const std::optional<LowSpeedLimit>& limit) : limit_(limit), start_(Clock::now()) {}

    // How long one read may wait: a read that waits a whole window has seen too little.
    std::optional<int> wait_limit() const
    {
        if (!limit_)
            return std::nullopt;
        // The whole window in milliseconds, clamped to at least 1 and to int's range, as WinHTTP's
        // timeouts need.
        auto window = std::chrono::duration_cast<std::chrono::milliseconds>(limit_->window).count();
        return static_cast<int>(std::clamp<long long>(window, 1, INT_MAX));
    }

    // Counts `bytes` just read; true once a whole window passed below the limit.
    bool too_slow(std::uint64_t bytes)
    {
        if (!limit_)
            return false;
        bytes_ += bytes;
        auto now = Clock::now();
        // Inside the first window no verdict is given; bytes only accumulate.
        if (now - start_ < limit_->window)
            return false;
        auto seconds = std::chrono::duration<double>(now - start_).count();
        // Example: with 1000 bytes per second over a 10 s window, 8000 bytes at 10.5 s is below
        // 10500 and fails. With 12000 bytes it passes, and a fresh window starts now with the
        // count at zero.
        if (static_cast<double>(bytes_) < seconds * limit_->bytes_per_second)
            return true;
        start_ = now;
        bytes_ = 0;
        return false;
    }

private:
    std::optional<LowSpeedLimit> limit_;
    // start_ and bytes_ describe the current window only; both are reset each time a window
    // passes.
    Clock::time_point start_;
    std::uint64_t bytes_ = 0;
};

// One request's state: its URL parts, deadline and the bytes received so far.
class Exchange {
public:
    // Keeps references to request and receiver, so both must outlive the Exchange; the
    // credential-free URL is worked out once for every message.
    Exchange(const HttpRequest& request, HttpBodyReceiver& receiver)
        : request_(request), receiver_(receiver), shown_url_(url_without_credentials(request.url))
    {
        // Without a timeout there is no deadline, and remaining reports INT_MAX.
        if (request.timeout)
            deadline_ = Clock::now() + *request.timeout;
    }

    // Redirects are followed here rather than by WinHTTP, which would hand every
    // added header, credentials included, to whatever host the server names.
    Result<HttpResponseHead> run()
    {
        auto url = wide_from_utf8(request_.url);
        // followed counts the redirects already taken. Each pass is one hop, and its handles close
        // when the pass ends, before the next hop opens.
        for (DWORD followed = 0;; ++followed) {
            // Every hop's URL goes through the same transport check as the first, so a redirect
            // target is checked too.
            if (auto allowed = check_transport(utf8_from_wide(url), request_.allow_insecure_transport); !allowed.ok())
                return followed == 0 ? make_error("request to " + shown_url_ + " refused: " + allowed.error())
                                     : fail("refusing the redirect: " + allowed.error());
            auto hop = TRY(open(url));
            // The first hop's host, port and scheme form the origin against which credentials are
            // judged on later hops.
            if (followed == 0) {
                first_host_ = host_;
                first_port_ = port_;
                first_https_ = https_;
            }
            TRY_VOID(configure(hop.request.get()));
            TRY_VOID(send(hop.request.get()));
            auto head = TRY(read_head(hop.request.get()));
            // As libcurl: any 3xx naming a Location is followed, with a GET.
            auto location = head.status >= 300 && head.status < 400
                ? trim(query_text(hop.request.get(), WINHTTP_QUERY_LOCATION))
                : std::wstring();
            // A 3xx with no Location, or with one that is blank after trimming, is delivered like
            // any other final response.
            if (location.empty())
                return deliver(hop.request.get(), head);
            if (followed == kMaxRedirects)
                return fail("Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
            // The next URL is the Location resolved against the current URL, so relative redirects
            // work.
            url = TRY(resolve(url, location));
        }
    }

private:
    // Declared in the order they are opened, so they close in reverse.
    struct Hop {
        Handle session;
        Handle connection;
        Handle request;
    };

    Result<Hop> open(const std::wstring& url)
    {
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof(parts);
        // Nonzero lengths with null pointers ask WinHttpCrackUrl to point into url itself, so url
        // must stay alive while these parts are read.
        parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
        if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
            return fail("unsupported or malformed URL (only http and https are fetched)");
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
            return fail("unsupported protocol (only http and https are fetched)");
        // https_, host_ and port_ are set before open_session, which reads https_ to pick the
        // proxy variable.
        https_ = parts.nScheme == INTERNET_SCHEME_HTTPS;
        host_ = std::wstring(parts.lpszHostName, parts.dwHostNameLength);
        // When the URL names no port, nPort holds the scheme's default.
        port_ = parts.nPort;
        std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
        object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        // The path and query joined form the request target; a URL with neither asks for "/".
        if (object.empty())
            object = L"/";

        Hop hop;
        hop.session = TRY(open_session(url));
        hop.connection.reset(WinHttpConnect(hop.session.get(), host_.c_str(), port_, 0));
        if (!hop.connection)
            return fail_with(GetLastError());
        DWORD flags = https_ ? WINHTTP_FLAG_SECURE : 0;
        // Every hop is a body-less GET, including hops reached by redirect.
        hop.request.reset(WinHttpOpenRequest(hop.connection.get(), L"GET", object.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
        if (!hop.request)
            return fail_with(GetLastError());
        return hop;
    }

    // The Location of a redirect read against the URL that answered with it.
    Result<std::wstring> resolve(const std::wstring& base, const std::wstring& location) const
    {
        // Starts with room for both texts plus 64 characters. On E_POINTER, UrlCombineW reports
        // the size it needs, and one retry is made with that much room.
        std::wstring combined(base.size() + location.size() + 64, L'\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            DWORD size = static_cast<DWORD>(combined.size());
            HRESULT result = UrlCombineW(base.c_str(), location.c_str(), combined.data(), &size, 0);
            if (SUCCEEDED(result)) {
                combined.resize(size);
                return combined;
            }
            if (result != E_POINTER)
                break;
            combined.resize(size + 1);
        }
        // Only the Location is shown, without credentials, because that is the part that could not
        // be combined.
        return fail("the redirect to " + url_without_credentials(utf8_from_wide(location)) + " could not be read");
    }

    // libcurl's rule: credentials go only to the scheme, host and port first asked.
    bool at_first_origin() const
    {
        // Host names compare without regard to case; port and scheme must match exactly.
        return same_host_name() && port_ == first_port_ && https_ == first_https_;
    }
    bool same_host_name() const
    {
        return CompareStringOrdinal(host_.c_str(), static_cast<int>(host_.size()), first_host_.c_str(),
                                    static_cast<int>(first_host_.size()), TRUE)
            == CSTR_EQUAL;
    }

    Result<Handle> open_session(const std::wstring& url)
    {
        // Chosen again for every hop: a redirect may lead past the proxy.
        proxy_server_.clear();
        // The previous hop's proxy password is overwritten in memory before the string is emptied.
        SecureZeroMemory(proxy_password_.data(), proxy_password_.size() * sizeof(wchar_t));
        proxy_user_.clear();
        proxy_password_.clear();
        auto agent = wide_from_utf8(updater_user_agent());
        // An empty bypass string is passed as no bypass list at all.
        auto open = [&](DWORD access, const wchar_t* proxy, const wchar_t* bypass) -> Result<Handle> {
            Handle session(WinHttpOpen(agent.c_str(), access, proxy ? proxy : WINHTTP_NO_PROXY_NAME,
                                       bypass && *bypass ? bypass : WINHTTP_NO_PROXY_BYPASS, 0));
            if (!session)
                return fail_with(GetLastError());
            return session;
        };
        // The proxy is chosen in this order: the request's own proxy, then the proxy environment
        // variables, then the current user's settings, then the system's.
        if (request_.proxy) {
            proxy_server_ = TRY(explicit_proxy(*request_.proxy));
            return open(WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy_server_.c_str(), nullptr);
        }
        if (auto variable = environment_proxy()) {
            // no_proxy is read before NO_PROXY. An unset pair gives an empty bypass list, and a
            // "*" item gives nullopt, which means no proxy for any host.
            auto bypass = bypass_from_no_proxy(environment(L"no_proxy").value_or(environment(L"NO_PROXY").value_or("")));
            if (!bypass)
                return open(WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr);
            proxy_server_ = TRY(explicit_proxy(*variable));
            return open(WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy_server_.c_str(), bypass->c_str());
        }
        WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
        if (WinHttpGetIEProxyConfigForCurrentUser(&user)) {
            GlobalText auto_url{user.lpszAutoConfigUrl}, proxy{user.lpszProxy}, bypass{user.lpszProxyBypass};
            // The proxy is chosen before the session opens: the session-wide setting
            // is the one every WinHTTP honours.
            if (user.fAutoDetect || !auto_url.empty()) {
                // If detection or the script gives no answer, the code falls through to the user's
                // static proxy, when one is set.
                if (auto found = find_proxy_automatically(agent, url, user.fAutoDetect, auto_url)) {
                    GlobalText found_proxy{found->lpszProxy}, found_bypass{found->lpszProxyBypass};
                    // An answer that is not a named proxy opens the session without a proxy.
                    if (found->dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY)
                        return open(WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr);
                    return open(WINHTTP_ACCESS_TYPE_NAMED_PROXY, found_proxy.text, found_bypass.text);
                }
            }
            if (!proxy.empty())
                return open(WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.text, bypass.text);
            return open(WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr);
        }
        // No per-user settings to read: let the system choose (Windows 8.1 and
        // later), else the machine-wide WinHTTP setting.
        if (auto automatic = open(WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr); automatic.ok())
            return automatic;
        return open(WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr);
    }

    // Automatic detection (WPAD) and the configuration script, asked in a session
    // of their own; nothing when neither gives an answer.
    static std::optional<WINHTTP_PROXY_INFO> find_proxy_automatically(const std::wstring& agent,
                                                                      const std::wstring& url, BOOL detect,
                                                                      const GlobalText& script)
    {
        // The probe uses its own session with no proxy, so probing never touches the session that
        // carries the request.
        Handle probe(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
        if (!probe)
            return std::nullopt;
        WINHTTP_AUTOPROXY_OPTIONS options{};
        if (!script.empty()) {
            options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
            options.lpszAutoConfigUrl = script.text;
        }
        if (detect) {
            options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
            options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        // Lets the script download answer an authentication challenge with the user's logon
        // credentials.
        options.fAutoLogonIfChallenged = TRUE;
        WINHTTP_PROXY_INFO found{};
        if (!WinHttpGetProxyForUrl(probe.get(), url.c_str(), &options, &found))
            return std::nullopt;
        return found;
    }

    static std::optional<std::string> environment(const wchar_t* name)
    {
        DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        // The first call returns the size including the terminator: 0 when the variable is unset
        // and 1 when it is empty, so an empty variable counts as unset.
        if (size <= 1)
            return std::nullopt;
        std::wstring value(size, L'\0');
        // The second call returns the length without the terminator, which trims the buffer.
        value.resize(GetEnvironmentVariableW(name, value.data(), size));
        return utf8_from_wide(value);
    }

    // The proxy variables libcurl reads on the other platform, in its order.
    std::optional<std::string> environment_proxy() const
    {
        auto first = [](std::initializer_list<const wchar_t*> names) -> std::optional<std::string> {
            for (const auto* name : names)
                if (auto value = environment(name))
                    return value;
            return std::nullopt;
        };
        // The scheme-specific pair is tried first, lower case before upper, and then all_proxy;
        // https_ must already hold the current hop's scheme.
        auto by_scheme = https_ ? first({L"https_proxy", L"HTTPS_PROXY"}) : first({L"http_proxy", L"HTTP_PROXY"});
        auto proxy = by_scheme ? by_scheme : first({L"all_proxy", L"ALL_PROXY"});
        // "host:port" without a scheme is an HTTP proxy, as libcurl reads it.
        if (proxy && proxy->find("://") == std::string::npos)
            proxy->insert(0, "http://");
        return proxy;
    }

    // NO_PROXY ("example.com,.internal,127.0.0.1") as a WinHTTP bypass list, where a
    // name also covers its subdomains as it does for libcurl; nullopt for "*".
    static std::optional<std::wstring> bypass_from_no_proxy(const std::string& list)
    {
        std::wstring bypass;
        std::size_t start = 0;
        // The loop runs while start <= size so that a trailing empty item is still visited; an
        // empty list therefore gives an empty bypass list, not nullopt.
        while (start <= list.size()) {
            auto end = list.find_first_of(", ", start);
            auto name = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? list.size() + 1 : end + 1;
            if (name == "*")
                return std::nullopt;
            // Leading dots are dropped because each name gets its own "*." form below, which
            // covers subdomains.
            while (!name.empty() && name.front() == '.')
                name.erase(0, 1);
            if (name.empty())
                continue;
            auto wide = wide_from_utf8(name);
            // Example: "example.com,.internal" becomes
            // "example.com;*.example.com;internal;*.internal".
            bypass += (bypass.empty() ? L"" : L";") + wide + L";*." + wide;
        }
        return bypass;
    }

    // "http://[user[:password]@]host[:port]" → "host:port" for WinHTTP, which
    // reaches HTTP proxies only; the credentials are set on the request.
    Result<std::wstring> explicit_proxy(const std::string& text)
    {
        // The proxy URL is checked and normalised by the same parser as other URLs, and only the
        // http scheme passes.
        auto parsed = TRY(parse_absolute_url(text));
        if (parsed.scheme != "http")
            return make_error("the proxy " + url_without_credentials(text)
                              + " is not supported: only http:// proxies can be used on Windows");
        auto wide = wide_from_utf8(parsed.text);
        // Decoding "%xx" in the credentials needs buffers for every part asked for.
        std::array<wchar_t, 512> host{}, user{}, password{};
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof(parts);
        parts.lpszHostName = host.data();
        parts.dwHostNameLength = static_cast<DWORD>(host.size());
        parts.lpszUserName = user.data();
        parts.dwUserNameLength = static_cast<DWORD>(user.size());
        parts.lpszPassword = password.data();
        parts.dwPasswordLength = static_cast<DWORD>(password.size());
        if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), ICU_DECODE, &parts))
            return make_error("invalid proxy URL " + url_without_credentials(text));
        // Stored in members so that configure can set them on each request of this hop.
        proxy_user_.assign(user.data(), parts.dwUserNameLength);
        proxy_password_.assign(password.data(), parts.dwPasswordLength);
        // The local copy of the password is wiped; the member copy stays until the next
        // open_session clears it.
        SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
        // nPort holds the default when the URL gave no port, so the result always names a port,
        // such as "proxy.local:80".
        return std::wstring(parts.lpszHostName, parts.dwHostNameLength) + L":" + std::to_wstring(parts.nPort);
    }

    Result<void> configure(HINTERNET request)
    {
        // WinHTTP must not follow redirects itself, because run has to see every 3xx. Only the
        // call that disables the feature is treated as required to succeed.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        DWORD disable = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
        if (!WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof(disable)))
            return fail_with(GetLastError());

        DWORD security = 0;
        // Certificate checks are relaxed only as far as each request flag asks; when neither flag
        // is set, no security option is set at all.
        if (request_.accept_invalid_certs)
            security |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID
                | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
        if (request_.accept_invalid_hostnames)
            security |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
        if (security && !WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof(security)))
            return fail_with(GetLastError());

        // Proxy credentials are set only when the proxy URL carried a user name.
        if (!proxy_user_.empty()) {
            WinHttpSetOption(request, WINHTTP_OPTION_PROXY_USERNAME, proxy_user_.data(),
                             static_cast<DWORD>(proxy_user_.size()));
            WinHttpSetOption(request, WINHTTP_OPTION_PROXY_PASSWORD, proxy_password_.data(),
                             static_cast<DWORD>(proxy_password_.size()));
        }

        std::wstring headers;
        // at_first_origin and same_host_name compare the current hop against the first, so on hop
        // 0 every header is sent. A caller's Host header survives a move to another port or
        // scheme, but not to another host name.
        for (const auto& [name, value] : request_.headers) {
            // After a redirect elsewhere, as libcurl: no credentials, and the new
            // host's own Host header.
            if (!at_first_origin() && (header_name_equals(name, "Authorization") || header_name_equals(name, "Cookie")))
                continue;
            if (!same_host_name() && header_name_equals(name, "Host"))
                continue;
            headers += wide_from_bytes(name) + L": " + wide_from_bytes(value) + L"\r\n";
        }
        // Content is handed on exactly as sent: ask for no content coding.
        if (!has_header(request_.headers, "Accept-Encoding"))
            headers += L"Accept-Encoding: identity\r\n";
        // ADD together with REPLACE lets a caller's header take the place of one WinHTTP would
        // otherwise send.
        if (!WinHttpAddRequestHeaders(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
            return fail_with(GetLastError());
        return {};
    }

    // Milliseconds left before the deadline, at least 1; nullopt when it passed.
    std::optional<int> remaining() const
    {
        // With no deadline this reports INT_MAX milliseconds, never nullopt.
        if (!deadline_)
            return INT_MAX;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        // Capped at INT_MAX because WinHTTP's timeouts take int milliseconds.
        return static_cast<int>(std::min<long long>(left, INT_MAX));
    }

    // Sets every WinHTTP wait to what is left of the whole request's time, and no
    // longer than `cap` when one is given.
    bool arm_timeouts(HINTERNET request, std::optional<int> cap = std::nullopt)
    {
        auto left = remaining();
        if (!left)
            return false;
        // With neither a deadline nor a cap, no call is made and WinHTTP's own timeouts stay.
        // Example: with 30 s left and a 10 s low-speed window, every wait becomes 10000 ms.
        if (deadline_ || cap) {
            int wait = cap ? std::min(*left, *cap) : *left;
            // The resolve, connect, send and receive waits all get the same value, and so does the
            // wait for the response head.
            WinHttpSetTimeouts(request, wait, wait, wait, wait);
            DWORD receive = static_cast<DWORD>(wait);
            WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receive, sizeof(receive));
        }
        return true;
    }

    Result<void> send(HINTERNET request)
    {
        // As libcurl, the low-speed limit covers waiting for the answer too.
        auto wait = SpeedWindow(request_.low_speed).wait_limit();
        // A WinHTTP timeout while the overall deadline still has time left can only be the
        // low-speed cap, so it is reported as that limit.
        auto failed = [&](DWORD error) {
            if (error == ERROR_WINHTTP_TIMEOUT && wait && remaining())
                return fail(low_speed_message(*request_.low_speed));
            return fail_with(error);
        };
        // Timeouts are armed before sending and again before waiting for the response, because
        // sending used up part of the deadline.
        if (!arm_timeouts(request, wait))
            return timed_out();
        if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            return failed(GetLastError());
        if (!arm_timeouts(request, wait))
            return timed_out();
        if (!WinHttpReceiveResponse(request, nullptr))
            return failed(GetLastError());
        return {};
    }

    // The final response: its head to the receiver, then its body block by block.
    Result<HttpResponseHead> deliver(HINTERNET request, const HttpResponseHead& head)
    {
        const auto& limit = request_.max_body_bytes;
        // An announced Content-Length over the limit fails before any byte is read, but only when
        // head.is_success() holds.
        if (auto length = head.header("Content-Length"); limit && length && head.is_success()) {
            if (auto announced = parse_content_length(*length); announced && *announced > *limit)
                return fail(body_limit_message(*limit));
        }
        // A receiver that declines the head gets no body, and the head is returned as the result.
        if (!receiver_.on_head(head))
            return head;
        std::vector<std::uint8_t> block(kBlockSize);
        SpeedWindow speed(request_.low_speed);
        for (;;) {
            // Waits are re-armed before every read, capped by the low-speed window.
            if (!arm_timeouts(request, speed.wait_limit()))
                return timed_out();
            // Asked first how much has arrived, so a read never waits to fill the whole
            // block: a server sending a byte now and then would hold it past every limit.
            DWORD available = 0;
            DWORD read = 0;
            if (!WinHttpQueryDataAvailable(request, &available)
                || (available > 0
                    && !WinHttpReadData(request, block.data(),
                                        std::min(available, static_cast<DWORD>(block.size())), &read))) {
                // too_slow(0) adds no bytes; it only asks whether the current window has passed in
                // full without enough data.
                auto error = GetLastError();
                // A wait that outlasted the low-speed window is that limit's failure.
                if (error == ERROR_WINHTTP_TIMEOUT && speed.too_slow(0))
                    return fail(low_speed_message(*request_.low_speed));
                return fail_with(error);
            }
            // No data available, or a read of zero bytes, marks the end of the body.
            if (read == 0)
                return head;
            received_ += read;
            // received_ is checked after each read, so the limit fails as soon as it is exceeded
            // and before that block reaches the receiver.
            if (limit && received_ > *limit)
                return fail(body_limit_message(*limit));
            if (speed.too_slow(read))
                return fail(low_speed_message(*request_.low_speed));
            // An error from the receiver ends the transfer with that error.
            TRY_VOID(receiver_.on_block({block.data(), read}));
        }
    }

    Result<HttpResponseHead> read_head(HINTERNET request)
    {
        HttpResponseHead head;
        DWORD status = 0;
        DWORD size = sizeof(status);
        // The status is read as a number; the reason comes from response_reason, given the status
        // and the server's trimmed status text.
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            return fail_with(GetLastError());
        head.status = static_cast<long>(status);
        head.reason = response_reason(head.status, utf8_from_wide(trim(query_text(request, WINHTTP_QUERY_STATUS_TEXT))));

        auto raw = query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
        // Parsing starts after the status line. Each later line is split at its first colon and
        // its value trimmed; lines without a colon, such as the closing blank line, are skipped.
        std::size_t start = raw.find(L"\r\n"); // past the status line
        // Stops once a line break is the last thing in the text.
        while (start != std::wstring::npos && start + 2 < raw.size()) {
            start += 2;
            auto end = raw.find(L"\r\n", start);
            std::wstring_view line(raw.data() + start, (end == std::wstring::npos ? raw.size() : end) - start);
            if (auto colon = line.find(L':'); colon != std::wstring_view::npos)
                head.headers.emplace_back(utf8_from_wide(line.substr(0, colon)), utf8_from_wide(trim(line.substr(colon + 1))));
            start = end;
        }
        return head;
    }

    static std::wstring query_text(HINTERNET request, DWORD what)
    {
        // The first call, with no buffer, only learns the size in bytes; any other outcome,
        // including a missing header, yields an empty string.
        DWORD size = 0;
        WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                            WINHTTP_NO_HEADER_INDEX);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
            return {};
        std::wstring text(size / sizeof(wchar_t), L'\0');
        if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                                 WINHTTP_NO_HEADER_INDEX))
            return {};
        // The second call reports the bytes written, excluding the terminator.
        text.resize(size / sizeof(wchar_t));
        return text;
    }

    Error fail(const std::string& detail) const
    {
        return make_error("request to " + shown_url_ + " failed: " + detail);
    }

    Error timed_out() const
    {
        // Reports the configured timeout (0 when there is none) and the body bytes counted so far;
        // redirect hops never add to that count.
        auto limit = request_.timeout ? request_.timeout->count() : 0;
        return fail("Operation timed out after " + std::to_string(limit) + " milliseconds with "
                    + std::to_string(received_) + " bytes received");
    }

    // The same situations in the words libcurl uses for them on the other platform.
    Error fail_with(DWORD code) const
    {
        // Uses the current hop's host and port, and names the proxy instead when one is in use.
        auto host = utf8_from_wide(host_);
        switch (code) {
        case ERROR_WINHTTP_TIMEOUT: return timed_out();
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return fail(proxy_server_.empty() ? "Could not resolve host: " + host
                                              : "Could not resolve proxy: " + utf8_from_wide(proxy_server_));
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return fail(!proxy_server_.empty() ? "Failed to connect to the proxy " + utf8_from_wide(proxy_server_)
                                                     + ": Couldn't connect to server"
                                       : "Failed to connect to " + host + " port " + std::to_string(port_)
                                             + ": Couldn't connect to server");
        case ERROR_WINHTTP_CONNECTION_ERROR: return fail("Connection was reset or closed by the server");
        case ERROR_WINHTTP_SECURE_INVALID_CA: return fail("SSL certificate problem: unable to get local issuer certificate");
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
            return fail("SSL: no alternative certificate subject name matches target host name '" + host + "'");
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return fail("SSL certificate problem: certificate has expired");
        case ERROR_WINHTTP_SECURE_CERT_REVOKED: return fail("SSL certificate problem: certificate revoked");
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
            return fail("SSL certificate problem: unsuitable certificate purpose");
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
            return fail("SSL connect error: the server's certificate or TLS handshake was refused (WinHTTP error "
                        + std::to_string(code) + ")");
        default: break;
        }
        // Any other code is described by the system message when one exists, always with the
        // number appended.
        auto message = system_message(code);
        return fail(message.empty() ? "WinHTTP error " + std::to_string(code)
                                    : message + " (WinHTTP error " + std::to_string(code) + ")");
    }

    // request_ and receiver_ are borrowed from the caller of get.
    const HttpRequest& request_;
    HttpBodyReceiver& receiver_;
    std::string shown_url_;
    std::optional<Clock::time_point> deadline_;
    std::uint64_t received_ = 0;
    // open replaces host_, https_ and port_ on every hop.
    std::wstring host_; // of the current hop
    bool https_ = false;
    INTERNET_PORT port_ = 0;
    // The first_* fields are copied from the first hop only and do not change afterwards.
    std::wstring first_host_;
    bool first_https_ = false;
    INTERNET_PORT first_port_ = 0;
    // The proxy name and credentials of the current hop, chosen in open_session and read by
    // configure and fail_with.
    std::wstring proxy_server_;
    std::wstring proxy_user_;
    std::wstring proxy_password_;
};

} // namespace

std::shared_ptr<HttpClient> make_system_http_client() { return std::make_shared<WinHttpClient>(); }

Result<HttpResponseHead> WinHttpClient::get(const HttpRequest& request, HttpBodyReceiver& receiver)
{
    // A new Exchange is made for each call and discarded when the call returns, so no Exchange
    // state carries over between requests.
    return Exchange(request, receiver).run();
}

} // namespace saklavar::update
