#pragma once
// The core's HTTP server on 127.0.0.1. Every request passes one gate before any
// route sees it: the Host must be ours (no DNS rebinding), a browser Origin must be
// one of our web views', the path and method must be known, a POST must carry the
// pairing token, and the body must fit the route's limit. Answers name an allowed
// origin for CORS, with Vary: Origin; errors are JSON with a Turkish "detail".
//
// A route file adds its routes with server.get(...) / server.post(...) and gets all
// of the above without doing anything more (see register_vault_routes).
#include "common/result.h"

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace saklavar::core {

using RouteHandler = httplib::Server::Handler;

enum class Pairing { required, not_required };

inline constexpr std::size_t DEFAULT_BODY_LIMIT = 64 * 1024;

class CoreServer final {
public:
    CoreServer(std::uint16_t port, std::string pair_token);
    CoreServer(const CoreServer&) = delete;
    CoreServer& operator=(const CoreServer&) = delete;

    void get(const std::string& path, RouteHandler handler, Pairing pairing = Pairing::not_required);
    // POST routes always require the pairing token.
    void post(const std::string& path, RouteHandler handler, std::size_t body_limit = DEFAULT_BODY_LIMIT);

    // Binds 127.0.0.1:<port>; fails if the port is taken.
    Result<void> bind();
    // Serves until stop() is called (from another thread).
    void run();
    void stop();

    std::uint16_t port() const { return port_; }
    const std::string& pair_token() const { return pair_token_; }

private:
    struct RoutePolicy {
        std::set<std::string> methods;
        std::set<std::string> paired_methods;
        std::size_t body_limit = 0;
        RouteHandler post_handler;
    };

    httplib::Server::HandlerResponse admit(const httplib::Request& req, httplib::Response& res) const;
    void answer_preflight(
        const httplib::Request& req, httplib::Response& res, const RoutePolicy& route) const;
    bool host_is_ours(const httplib::Request& req) const;

    const std::uint16_t port_;
    const std::string pair_token_;
    std::map<std::string, RoutePolicy, std::less<>> routes_;
    httplib::Server http_;
};

// Whether a browser origin is one of our web views' (compared exactly).
bool origin_is_allowed(std::string_view origin);

} // namespace saklavar::core
