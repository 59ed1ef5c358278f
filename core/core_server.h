#pragma once
// The core's HTTP server on 127.0.0.1. Every request passes one gate before any
// route sees it: the connecting process must belong to our own OS user, the
// Host must be ours (no DNS rebinding), a browser Origin must be one of our web
// views', the path and method must be known, a POST must carry the pairing
// token, and the body must fit the route's limit. Answers name an allowed
// origin for CORS, with Vary: Origin; errors are JSON with a Turkish "detail".
//
// A route file adds its routes with server.get(...) / server.post(...) and gets all
// of the above without doing anything more (see register_vault_routes).
#include "common/result.h"
#include "core/http_listener.h"
#include "core/http_message.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace saklavar::core {

using RouteHandler = std::function<void(const Request&, Response&)>;

enum class Pairing { required, not_required };

inline constexpr std::size_t DEFAULT_BODY_LIMIT = 64 * 1024;

// The answer a process of another OS user gets, whatever it asks.
inline constexpr std::string_view OTHER_USER_DETAIL
    = "Bu bilgisayarda başka bir kullanıcının Saklavar'ı çalışıyor. Bu çekirdek yalnızca kendi kullanıcısına hizmet verir.";
// Its machine-readable mark, so the page can tell it from other refusals.
inline constexpr std::string_view OTHER_USER_CODE = "other_user";

class CoreServer final : public HttpExchange {
public:
    // `peer_check` decides who connects; empty means the real same-user check.
    CoreServer(std::uint16_t port, std::string pair_token, ListenerLimits limits = {}, PeerCheck peer_check = {});
    ~CoreServer() override;
    CoreServer(const CoreServer&) = delete;
    CoreServer& operator=(const CoreServer&) = delete;

    // Register every route before bind().
    void get(const std::string& path, RouteHandler handler, Pairing pairing = Pairing::not_required);
    // POST routes always require the pairing token. Raw (non-JSON) bodies are
    // handed over as they came; the limit may be tens of MiB.
    void post(const std::string& path, RouteHandler handler, std::size_t body_limit = DEFAULT_BODY_LIMIT);

    // Binds 127.0.0.1:<port>; fails if the port is taken. Port 0 picks a free one.
    Result<void> bind();
    // Serves until stop() is called (from another thread).
    void run();
    void stop();

    std::uint16_t port() const { return port_; }
    const std::string& pair_token() const { return pair_token_; }

    // The gate and the routes, as the listener drives them (public through
    // HttpExchange so a harness can drive them without a socket).
    std::optional<std::size_t> on_head(const Request& req, Response& res, PeerUser peer) const override;
    void on_request(const Request& req, Response& res) const override;
    void on_answer(const Request& req, Response& res) const override;

private:
    struct RoutePolicy {
        std::set<std::string> methods;
        std::set<std::string> paired_methods;
        std::size_t body_limit = DEFAULT_BODY_LIMIT;
        RouteHandler get_handler;
        RouteHandler post_handler;
    };

    void answer_preflight(const Request& req, Response& res, const RoutePolicy& route) const;
    bool host_is_ours(const Request& req) const;

    std::uint16_t port_;
    const std::string pair_token_;
    std::map<std::string, RoutePolicy, std::less<>> routes_;
    HttpListener listener_;
};

// Whether a browser origin is one of our web views' (compared exactly).
bool origin_is_allowed(std::string_view origin);

} // namespace saklavar::core
