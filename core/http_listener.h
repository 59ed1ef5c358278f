#pragma once
// HTTP/1.1 on 127.0.0.1, built so that no client can starve the others: one I/O
// thread multiplexes every connection (an idle or slow one costs a few KiB and
// no thread), requests run on a small fixed pool of workers, and every wait on a
// client has a deadline. Who owns each new connection is looked up on a thread
// of its own, in batches, so a slow answer from the system (reading the TCP
// table on Windows) holds up no other connection. What a request means is left
// to an HttpExchange (the core's gate and routes, core_server.cpp).
#include "common/result.h"
#include "core/http_message.h"
#include "core/peer_user.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace saklavar::core {

struct ListenerLimits {
    // A request head must arrive whole within this time of the connection
    // starting to wait for it; this is also how long a kept-alive connection may
    // sit idle. It ends idle connections and those that trickle their headers.
    std::chrono::milliseconds head_time { 10'000 };
    // The whole body, once the head was accepted.
    std::chrono::milliseconds body_time { 30'000 };
    // Sending one answer.
    std::chrono::milliseconds write_time { 30'000 };
    // Request line and headers together.
    std::size_t head_bytes = 16 * 1024;
    // Connections held at once; beyond it new ones are closed at once.
    std::size_t max_connections = 4096;
    // Threads that run route handlers (key derivation takes a second on one).
    unsigned workers = 4;
};

// What a request means. on_head and on_answer run on the I/O thread and must
// be quick; on_request runs on a worker.
class HttpExchange {
public:
    virtual ~HttpExchange() = default;
    // The head has arrived (the body is not read yet). Returns the body limit
    // to read the request with, or nullopt after answering in `res` itself (the
    // connection then closes if a body was announced, as it will not be read).
    virtual std::optional<std::size_t> on_head(const Request& req, Response& res, PeerUser peer) const = 0;
    virtual void on_request(const Request& req, Response& res) const = 0;
    // Every answer passes here before it is sent, including the listener's own
    // answers to unreadable requests (status set, body empty).
    virtual void on_answer(const Request& req, Response& res) const = 0;
};

// Decides who owns each of the connections that arrived since the last call, in
// their order; peer_users() unless a test replaces it. Runs on the lookup thread.
using PeerCheck = std::function<std::vector<PeerUser>(std::span<const PeerConnection> connections)>;

class HttpListener final {
public:
    HttpListener(const HttpExchange& exchange, ListenerLimits limits, PeerCheck peer_check);
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    // Binds 127.0.0.1:<port> (0 picks a free port); fails if it is taken.
    Result<void> bind(std::uint16_t port);
    std::uint16_t bound_port() const;
    // Serves on the calling thread until stop().
    void run();
    // From any thread.
    void stop();

    // The I/O context, acceptor and workers; opaque outside http_listener.cpp.
    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace saklavar::core
