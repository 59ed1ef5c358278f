#include "core/core_server.h"

#include "common/constants.h"
#include "core/json_answer.h"
#include "core/pair_token.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace saklavar::core {
namespace {

using HandlerResponse = httplib::Server::HandlerResponse;

constexpr const char* kPairHeader = "X-NRV-Pair";
constexpr const char* kAllowedMethods = "GET, POST";
constexpr const char* kAllowedHeaders = "Content-Type, X-NRV-Pair, X-NRV-File-Name, X-NRV-Types, X-NRV-Extra-Types";
// What a page may read of an answer beyond the plain headers (documents' summary and name).
constexpr const char* kExposedHeaders = "Content-Disposition, X-NRV-Summary";

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Every header name in a preflight's list must be one we accept.
bool requested_headers_allowed(std::string_view list)
{
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto comma = list.find(',', start);
        const auto item
            = lower(trim(list.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (!item.empty() && item != "content-type" && item != "x-nrv-pair" && item != "x-nrv-file-name"
            && item != "x-nrv-types" && item != "x-nrv-extra-types")
            return false;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return true;
}

std::string fallback_detail(int status)
{
    switch (status) {
    case 400:
        return "İstek okunamadı.";
    case 403:
        return "Bu isteğe izin verilmiyor.";
    case 404:
        return "İstenen adres bulunamadı.";
    case 405:
        return "Bu adres bu yöntemi desteklemiyor.";
    case 413:
        return "İstek gövdesi çok büyük.";
    case 414:
        return "İstek adresi çok uzun.";
    default:
        return status >= 500 ? "Çekirdekte beklenmeyen bir hata oluştu." : "İstek işlenemedi.";
    }
}

bool carries_body(const httplib::Request& req)
{
    if (req.has_header("Transfer-Encoding"))
        return true;
    const auto length = req.get_header_value("Content-Length");
    return !length.empty() && length != "0";
}

std::string join(const std::set<std::string>& methods)
{
    std::string out;
    for (const auto& method : methods)
        out += (out.empty() ? "" : ", ") + method;
    return out;
}

} // namespace

bool origin_is_allowed(std::string_view origin)
{
    return origin == LOCAL_ORIGIN_LINUX || origin == LOCAL_ORIGIN_WINDOWS;
}

CoreServer::CoreServer(std::uint16_t port, std::string pair_token)
    : port_(port)
    , pair_token_(std::move(pair_token))
{
    http_.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; without this each answer waits
    // for the peer's delayed ACK (about 40 ms).
    http_.set_tcp_nodelay(true);
    http_.set_payload_max_length(DEFAULT_BODY_LIMIT);
    http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // A POST body must be read before any answer, or its bytes would be taken
        // for the next request on the connection: those are admitted in the
        // route's handler (see post()), once the server has read the body.
        if (req.method == "POST" && carries_body(req))
            return HandlerResponse::Unhandled;
        return admit(req, res);
    });
    http_.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // Answers may differ by Origin, so caches must key on it; only an allowed
        // origin is ever named, and never with credentials.
        res.set_header("Vary", "Origin");
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        const auto origin = req.get_header_value("Origin");
        if (!origin.empty() && origin_is_allowed(origin)) {
            res.set_header("Access-Control-Allow-Origin", origin);
            res.set_header("Access-Control-Expose-Headers", kExposedHeaders);
        }
    });
    http_.set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty())
                return HandlerResponse::Unhandled;
            // A request with a body skipped the gate until it was read; give it
            // the gate's answer (403, 405 …) rather than the library's bare status.
            if (res.status == 404 && admit(req, res) == HandlerResponse::Handled)
                return HandlerResponse::Handled;
            answer_error(res, res.status, fallback_detail(res.status));
            return HandlerResponse::Handled;
        }));
    http_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        answer_error(res, 500, fallback_detail(500));
    });
}

void CoreServer::get(const std::string& path, RouteHandler handler, Pairing pairing)
{
    auto& route = routes_[path];
    route.methods.insert("GET");
    if (pairing == Pairing::required)
        route.paired_methods.insert("GET");
    http_.Get(path, std::move(handler));
}

void CoreServer::post(const std::string& path, RouteHandler handler, std::size_t body_limit)
{
    auto& route = routes_[path];
    route.methods.insert("POST");
    route.paired_methods.insert("POST");
    route.body_limit = std::max(route.body_limit, body_limit);
    route.post_handler = handler;
    // The server-wide limit covers chunked bodies, whose size is known only while reading.
    std::size_t largest = DEFAULT_BODY_LIMIT;
    for (const auto& [_, policy] : routes_)
        largest = std::max(largest, policy.body_limit);
    http_.set_payload_max_length(largest);
    http_.Post(path,
        [this, body_limit, handler = std::move(handler)](
            const httplib::Request& req, httplib::Response& res) {
            if (carries_body(req) && admit(req, res) == HandlerResponse::Handled)
                return;
            if (req.body.size() > body_limit) { // a chunked body declares no length up front
                answer_error(res, 413, fallback_detail(413));
                return;
            }
            handler(req, res);
        });
}

bool CoreServer::host_is_ours(const httplib::Request& req) const
{
    const auto host = lower(req.get_header_value("Host"));
    const auto port = std::to_string(port_);
    std::string numeric(CORE_HOST);
    numeric.append(":").append(port);
    std::string named("localhost");
    named.append(":").append(port);
    return host == numeric || host == named;
}

HandlerResponse CoreServer::admit(const httplib::Request& req, httplib::Response& res) const
{
    if (!host_is_ours(req)) {
        answer_error(res, 403, "İstek reddedildi: Host başlığı bu çekirdeğe ait değil.");
        return HandlerResponse::Handled;
    }
    if (req.has_header("Origin") && !origin_is_allowed(req.get_header_value("Origin"))) {
        answer_error(res, 403, "İstek reddedildi: bu kaynağın (Origin) çekirdeğe erişim izni yok.");
        return HandlerResponse::Handled;
    }
    const auto found = routes_.find(req.path);
    if (found == routes_.end()) {
        answer_error(res, 404, fallback_detail(404));
        return HandlerResponse::Handled;
    }
    const RoutePolicy& route = found->second;
    if (req.method == "OPTIONS") {
        answer_preflight(req, res, route);
        return HandlerResponse::Handled;
    }
    if (!route.methods.contains(req.method)) {
        res.set_header("Allow", join(route.methods));
        answer_error(res, 405, fallback_detail(405));
        return HandlerResponse::Handled;
    }
    if (route.paired_methods.contains(req.method)
        && !pair_token_matches(pair_token_, req.get_header_value(kPairHeader))) {
        answer_error(res, 403, "İstek reddedildi: eşleştirme anahtarı (X-NRV-Pair) eksik ya da yanlış.");
        return HandlerResponse::Handled;
    }
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
        // A POST that declares no body has an empty one (curl -X POST sends this);
        // the HTTP library would refuse it, so it is served from here.
        if (route.post_handler && req.method == "POST") {
            try {
                route.post_handler(req, res);
            } catch (...) {
                answer_error(res, 500, fallback_detail(500));
            }
            return HandlerResponse::Handled;
        }
        return HandlerResponse::Unhandled;
    }
    if (req.has_header("Content-Length")) {
        const auto declared = req.get_header_value("Content-Length");
        const bool digits = !declared.empty() && declared.size() <= 19
            && std::all_of(declared.begin(), declared.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) {
            answer_error(res, 400, "Content-Length başlığı geçersiz.");
            return HandlerResponse::Handled;
        }
        if (std::stoull(declared) > route.body_limit) {
            answer_error(res, 413, fallback_detail(413));
            return HandlerResponse::Handled;
        }
    }
    return HandlerResponse::Unhandled;
}

void CoreServer::answer_preflight(
    const httplib::Request& req, httplib::Response& res, const RoutePolicy& route) const
{
    // A preflight only makes sense from a browser page, i.e. with an (allowed) Origin.
    const auto method = req.get_header_value("Access-Control-Request-Method");
    if (!req.has_header("Origin") || !route.methods.contains(method)
        || !requested_headers_allowed(req.get_header_value("Access-Control-Request-Headers"))) {
        answer_error(res, 403, "Ön kontrol isteği reddedildi: yöntem ya da başlık izinli değil.");
        return;
    }
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", kAllowedMethods);
    res.set_header("Access-Control-Allow-Headers", kAllowedHeaders);
    res.set_header("Access-Control-Max-Age", "600");
    // Chromium-based web views ask before a page may reach a loopback address.
    if (lower(req.get_header_value("Access-Control-Request-Private-Network")) == "true")
        res.set_header("Access-Control-Allow-Private-Network", "true");
}

Result<void> CoreServer::bind()
{
    if (!http_.bind_to_port(std::string(CORE_HOST), port_))
        return make_error("127.0.0.1:" + std::to_string(port_) + " dinlenemiyor (port kullanımda olabilir).");
    return {};
}

void CoreServer::run()
{
    http_.listen_after_bind();
}

void CoreServer::stop()
{
    http_.stop();
}

} // namespace saklavar::core
