/*
 * Implements the HTTP GET client on libcurl. Each call checks the scheme, builds a fresh easy
 * handle with header, TLS, proxy, timeout and size options, and runs the transfer synchronously. A
 * Transfer object receives libcurl's callbacks: it rebuilds the response head from each status
 * line and gives the head to the receiver once, either before the first body block or after the
 * transfer. Body blocks are counted against the byte limit and passed on. When a callback returns
 * 0 the transfer aborts, and get reads Transfer's flags to tell a receiver stop, a receiver error
 * and the size limit apart.
 */
#include "update/curl_http_client.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "update/url.h"

namespace saklavar::update {
namespace {

// These deleters free the easy handle and the header list on every return path of get.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void ensure_global_init()
{
    static std::once_flag once;
    // call_once keeps the global init to a single run even when several threads start their first
    // request together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string trim(std::string_view text)
{
    // Text that is all whitespace yields empty. For example, " OK\r\n" gives "OK".
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Collects the head of the final response (each redirect starts a new head) and
// hands the body on block by block.
class Transfer {
public:
    Transfer(HttpBodyReceiver& receiver, std::optional<std::uint64_t> max_body_bytes)
        : receiver_(receiver), max_body_bytes_(max_body_bytes)
    {
    }

    static size_t on_header(char* data, size_t size, size_t count, void* self)
    {
        // libcurl passes one header line per call with its CRLF. Returning the full size lets the
        // transfer continue.
        static_cast<Transfer*>(self)->header_line(std::string_view(data, size * count));
        return size * count;
    }

    static size_t on_write(char* data, size_t size, size_t count, void* self)
    {
        // Any return shorter than size*count makes libcurl abort with CURLE_WRITE_ERROR.
        return static_cast<Transfer*>(self)->body(reinterpret_cast<const std::uint8_t*>(data), size * count);
    }

    bool deliver_head()
    {
        // Runs at most once; later calls only repeat whether the receiver stopped.
        if (head_delivered_)
            return !stopped_;
        head_delivered_ = true;
        // For a known status, the reason is swapped for the standard phrase before the receiver
        // sees it.
        head_.reason = response_reason(head_.status, head_.reason);
        stopped_ = !receiver_.on_head(head_);
        return !stopped_;
    }

    // These fields are public so that get can read them after curl_easy_perform returns.
    HttpResponseHead head_;
    bool head_delivered_ = false;
    bool stopped_ = false;
    bool over_limit_ = false;
    std::optional<std::string> receiver_error_;

private:
    void header_line(std::string_view line)
    {
        if (line.rfind("HTTP/", 0) == 0) {
            // A status line starts a new head and drops the headers of an earlier redirect. For
            // example, "HTTP/1.1 404 Not Found" gives 404 and "Not Found", while "HTTP/2 200"
            // leaves the reason empty.
            head_ = HttpResponseHead{};
            auto space = line.find(' ');
            if (space != std::string_view::npos) {
                auto rest = line.substr(space + 1);
                auto code_end = rest.find(' ');
                // Text that is not a number gives 0, and get later fills that in from
                // CURLINFO_RESPONSE_CODE.
                head_.status = std::strtol(std::string(rest.substr(0, code_end)).c_str(), nullptr, 10);
                if (code_end != std::string_view::npos)
                    head_.reason = trim(rest.substr(code_end + 1));
            }
            return;
        }
        auto colon = line.find(':');
        // The blank line that ends the head has no colon, so it is skipped.
        if (colon == std::string_view::npos)
            return;
        head_.headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }

    size_t body(const std::uint8_t* data, size_t length)
    {
        // The head reaches the receiver just before the first block. If the receiver declines it,
        // 0 aborts the transfer with stopped_ set.
        if (!deliver_head())
            return 0;
        // libcurl checks max-file-size against Content-Length only; the bytes
        // themselves are counted here.
        received_ += length;
        // For example, with a limit of 1000 and blocks of 600 then 500, received_ reaches 1100 on
        // the second block. That block is refused before the receiver sees it, so the receiver
        // only ever got 600 bytes.
        if (max_body_bytes_ && received_ > *max_body_bytes_) {
            over_limit_ = true;
            return 0;
        }
        if (auto result = receiver_.on_block({data, length}); !result.ok()) {
            receiver_error_ = result.error();
            return 0;
        }
        return length;
    }

    HttpBodyReceiver& receiver_;
    std::optional<std::uint64_t> max_body_bytes_;
    std::uint64_t received_ = 0;
};

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    // An unset or empty variable counts as absent.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

} // namespace

// The client gets no CA file, so it verifies against the system store.
std::shared_ptr<HttpClient> make_system_http_client() { return std::make_shared<CurlHttpClient>(); }

CurlHttpClient::CurlHttpClient(std::optional<std::filesystem::path> trusted_ca_file)
    : trusted_ca_file_(std::move(trusted_ca_file))
{
}

Result<HttpResponseHead> CurlHttpClient::get(const HttpRequest& request, HttpBodyReceiver& receiver)
{
    auto shown_url = url_without_credentials(request.url);
    // The scheme is checked before libcurl is touched. Error messages show the URL with its
    // credentials removed.
    if (auto allowed = check_transport(request.url, request.allow_insecure_transport); !allowed.ok())
        return make_error("request to " + shown_url + " refused: " + allowed.error());
    ensure_global_init();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return make_error("could not create an HTTP client");
    CURL* h = easy.get();

    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    for (const auto& [name, value] : request.headers) {
        // "Name;" is how libcurl is told to send a header with an empty value.
        auto line = value.empty() ? name + ";" : name + ": " + value;
        auto* extended = curl_slist_append(header_list.get(), line.c_str());
        if (!extended)
            return make_error("out of memory while preparing request headers");
        // curl_slist_append returns the existing head when the list is not empty. Calling reset
        // with that same pointer would free the list it keeps, so ownership is released first.
        header_list.release();
        header_list.reset(extended);
    }

    // libcurl writes its most specific message here, and the buffer stays empty when there is
    // none.
    char error_buffer[CURL_ERROR_SIZE] = {};
    // transfer has to outlive curl_easy_perform, because its address is the user data for both
    // callbacks.
    Transfer transfer(receiver, request.max_body_bytes);
    // Plain http only where the insecure-transport setting allows it, redirects included.
    const char* protocols = request.allow_insecure_transport ? "http,https" : "https";
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, updater_user_agent().c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, request.accept_invalid_certs ? 0L : 1L);
    // A value of 2 requires the certificate to name the host; 0 turns that check off.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, request.accept_invalid_hostnames ? 0L : 2L);
    if (trusted_ca_file_) {
        curl_easy_setopt(h, CURLOPT_CAINFO, trusted_ca_file_->string().c_str());
        // CAPATH is cleared so that only the given file is trusted.
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    } else {
        // Where the TLS library has an operating-system store of its own, use it.
        curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    }
    if (request.proxy) {
        curl_easy_setopt(h, CURLOPT_PROXY, request.proxy->c_str());
        // An empty NOPROXY list overrides any no_proxy variable, so the given proxy applies to
        // every host.
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    } else if (!environment("http_proxy")) {
        // libcurl reads every proxy variable in both cases except HTTP_PROXY.
        if (auto upper = environment("HTTP_PROXY"); upper && request.url.rfind("http://", 0) == 0)
            curl_easy_setopt(h, CURLOPT_PROXY, upper->c_str());
    }
    if (request.timeout)
        // libcurl reads 0 as "no limit"; a zero timeout from the page means "at once".
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(std::clamp<std::int64_t>(request.timeout->count(), 1, LONG_MAX)));
    if (request.max_body_bytes)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(std::min<std::uint64_t>(*request.max_body_bytes, INT64_MAX)));
    if (request.low_speed) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.low_speed->bytes_per_second));
        // A 0-second window is raised to 1 for the same reason as the timeout, since 0 would
        // switch the check off.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(std::clamp<std::int64_t>(request.low_speed->window.count(), 1, LONG_MAX)));
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    CURLcode rc = curl_easy_perform(h);
    // The order of these checks matters: a receiver error comes first, then a deliberate stop,
    // then the limit. Each of these can also appear to libcurl as a write error.
    if (transfer.receiver_error_)
        return make_error(*transfer.receiver_error_);
    // The receiver declined the head, so the request ends successfully with that head and no body.
    if (rc == CURLE_WRITE_ERROR && transfer.stopped_)
        return transfer.head_;
    if (transfer.over_limit_ || rc == CURLE_FILESIZE_EXCEEDED)
        return make_error("request to " + shown_url + " failed: " + body_limit_message(*request.max_body_bytes));
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && !request.allow_insecure_transport) {
        // The first URL was https, so a redirect led elsewhere; the head kept is the redirect's.
        auto target = transfer.head_.header("Location");
        return make_error("request to " + shown_url + " failed: refusing the redirect: "
                          + insecure_url_message(target ? url_without_credentials(*target) : "its target"));
    }
    if (rc != CURLE_OK) {
        std::string detail = error_buffer[0] ? error_buffer : curl_easy_strerror(rc);
        return make_error("request to " + shown_url + " failed: " + detail);
    }
    // A status that strtol could not read is taken from libcurl's response code instead.
    if (transfer.head_.status == 0) {
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        transfer.head_.status = code;
    }
    // For a response with no body, the receiver gets the head here; otherwise this call changes
    // nothing.
    transfer.deliver_head();
    return transfer.head_;
}

} // namespace saklavar::update
