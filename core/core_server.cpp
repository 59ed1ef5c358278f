/*
 * Runs the gate as three callbacks that the listener calls in order. on_head checks the caller,
 * Host, Origin, route, method, pairing token and declared length, and returns the body limit.
 * on_request runs the route's handler, and on_answer fills in empty error bodies and adds cache
 * and CORS headers. routes_ holds one policy per path, listing the methods it accepts and those
 * that need the token.
 */
#include "core/core_server.h"

#include "common/constants.h"
#include "core/json_answer.h"
#include "core/pair_token.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace saklavar::core {
namespace {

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
    // Splits on commas and checks each trimmed, lowercased item. Empty items are skipped, so an
    // empty or absent header passes; "Content-Type, X-Debug" fails on "x-debug".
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
    case 431:
        return "İstek başlıkları çok büyük.";
    default:
        return status >= 500 ? "Çekirdekte beklenmeyen bir hata oluştu." : "İstek işlenemedi.";
    }
}

// The set is sorted, so a route with both methods gives "GET, POST" for Allow.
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

CoreServer::CoreServer(std::uint16_t port, std::string pair_token, ListenerLimits limits, PeerCheck peer_check)
    : port_(port)
    , pair_token_(std::move(pair_token))
    , listener_(*this, limits, std::move(peer_check))
{ }

CoreServer::~CoreServer() = default;

// get and post on one path share a single RoutePolicy, each adding its method and handler;
// registering the same method again replaces the handler.
void CoreServer::get(const std::string& path, RouteHandler handler, Pairing pairing)
{
    auto& route = routes_[path];
    route.methods.insert("GET");
    if (pairing == Pairing::required)
        route.paired_methods.insert("GET");
    route.get_handler = std::move(handler);
}

void CoreServer::post(const std::string& path, RouteHandler handler, std::size_t body_limit)
{
    auto& route = routes_[path];
    route.methods.insert("POST");
    route.paired_methods.insert("POST");
    route.body_limit = body_limit;
    route.post_handler = std::move(handler);
}

bool CoreServer::host_is_ours(const Request& req) const
{
    // Only CORE_HOST or "localhost" followed by ':' and the bound port is accepted; a Host without
    // a port, or with another port, is refused.
    const auto host = lower(req.get_header_value("Host"));
    const auto port = std::to_string(port_);
    std::string numeric(CORE_HOST);
    numeric.append(":").append(port);
    std::string named("localhost");
    named.append(":").append(port);
    return host == numeric || host == named;
}

std::optional<std::size_t> CoreServer::on_head(const Request& req, Response& res, PeerUser peer) const
{
    // The checks run in this order, and each refusal returns nullopt, so no body is read and no
    // handler runs.
    if (peer != PeerUser::same) {
        // Nothing about this core (token, vault state) reaches another user's
        // process; a connection that could not be traced is treated the same.
        res.status = 403;
        answer_json(res, 403, { { "detail", std::string(OTHER_USER_DETAIL) }, { "code", std::string(OTHER_USER_CODE) } });
        return std::nullopt;
    }
    if (!host_is_ours(req)) {
        answer_error(res, 403, "İstek reddedildi: Host başlığı bu çekirdeğe ait değil.");
        return std::nullopt;
    }
    // A request with no Origin passes this check; one that carries an Origin must match exactly.
    if (req.has_header("Origin") && !origin_is_allowed(req.get_header_value("Origin"))) {
        answer_error(res, 403, "İstek reddedildi: bu kaynağın (Origin) çekirdeğe erişim izni yok.");
        return std::nullopt;
    }
    const auto found = routes_.find(req.path);
    if (found == routes_.end()) {
        answer_error(res, 404, fallback_detail(404));
        return std::nullopt;
    }
    const RoutePolicy& route = found->second;
    // Preflights are answered before the method and token checks, since a browser sends them
    // without the pairing header.
    if (req.method == "OPTIONS") {
        answer_preflight(req, res, route);
        return std::nullopt;
    }
    if (!route.methods.contains(req.method)) {
        res.set_header("Allow", join(route.methods));
        answer_error(res, 405, fallback_detail(405));
        return std::nullopt;
    }
    // Only methods marked as paired need the token; a GET registered with Pairing::not_required
    // passes without it.
    if (route.paired_methods.contains(req.method)
        && !pair_token_matches(pair_token_, req.get_header_value(kPairHeader))) {
        answer_error(res, 403, "İstek reddedildi: eşleştirme anahtarı (X-NRV-Pair) eksik ya da yanlış.");
        return std::nullopt;
    }
    // A GET is still held to DEFAULT_BODY_LIMIT, and the returned limit is what the listener
    // enforces while it reads the body.
    const std::size_t limit = req.method == "POST" ? route.body_limit : DEFAULT_BODY_LIMIT;
    // A declared length is known before any byte of the body (the parser has
    // already refused one that is not a number); a chunked body is held to the
    // same limit while it is read.
    if (const auto declared = req.get_header_value("Content-Length"); !declared.empty()) {
        std::uint64_t length = 0;
        const auto [end, error] = std::from_chars(declared.data(), declared.data() + declared.size(), length);
        // from_chars must consume the whole value; on a GET, "70000" exceeds 65536 and gets 413
        // before any body byte arrives.
        if (error != std::errc {} || end != declared.data() + declared.size() || length > limit) {
            answer_error(res, 413, fallback_detail(413));
            return std::nullopt;
        }
    }
    return limit;
}

void CoreServer::on_request(const Request& req, Response& res) const
{
    // Assumes on_head accepted this request, so the path exists and the method has a handler; the
    // lookup is not checked again.
    const auto found = routes_.find(req.path);
    const auto& handler = req.method == "POST" ? found->second.post_handler : found->second.get_handler;
    try {
        handler(req, res);
    } catch (...) {
        // A throwing handler may have half-filled the response, so it is cleared before the 500
        // answer.
        res = Response {};
        answer_error(res, 500, fallback_detail(500));
    }
}

void CoreServer::on_answer(const Request& req, Response& res) const
{
    // The gate and the handlers may set only a status; any error status left with an empty body
    // gets the standard JSON detail here.
    if (res.body.empty() && res.status >= 400)
        answer_error(res, res.status, fallback_detail(res.status));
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
}

void CoreServer::answer_preflight(const Request& req, Response& res, const RoutePolicy& route) const
{
    // A preflight only makes sense from a browser page, i.e. with an (allowed) Origin.
    const auto method = req.get_header_value("Access-Control-Request-Method");
    // A disallowed Origin was already refused in on_head, so only its presence is checked here,
    // along with the requested method and headers.
    if (!req.has_header("Origin") || !route.methods.contains(method)
        || !requested_headers_allowed(req.get_header_value("Access-Control-Request-Headers"))) {
        answer_error(res, 403, "Ön kontrol isteği reddedildi: yöntem ya da başlık izinli değil.");
        return;
    }
    res.status = 204;
    // The methods and headers sent back are fixed lists, not the route's own. Max-Age lets the
    // browser reuse this answer for 600 seconds.
    res.set_header("Access-Control-Allow-Methods", kAllowedMethods);
    res.set_header("Access-Control-Allow-Headers", kAllowedHeaders);
    res.set_header("Access-Control-Max-Age", "600");
    // Chromium-based web views ask before a page may reach a loopback address.
    if (lower(req.get_header_value("Access-Control-Request-Private-Network")) == "true")
        res.set_header("Access-Control-Allow-Private-Network", "true");
}

Result<void> CoreServer::bind()
{
    if (auto bound = listener_.bind(port_); !bound)
        return make_error(
            "127.0.0.1:" + std::to_string(port_) + " dinlenemiyor (port kullanımda olabilir): " + bound.error());
    // With port 0 the listener picks the port; storing it keeps port() and the Host check in line
    // with the real port.
    port_ = listener_.bound_port();
    return {};
}

void CoreServer::run()
{
    listener_.run();
}

void CoreServer::stop()
{
    listener_.stop();
}

} // namespace saklavar::core
