#include "core/http_listener.h"

#include "core/secure_memory.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace saklavar::core {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr std::size_t kDrainBytes = 16 * 1024;
constexpr std::chrono::seconds kLingerTime { 2 };
constexpr const char* kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

TcpEndpoint endpoint_of(const tcp::endpoint& endpoint)
{
    if (!endpoint.address().is_v4())
        return {};
    return { endpoint.address().to_v4().to_uint(), endpoint.port() };
}

} // namespace

struct HttpListener::State {
    State(const HttpExchange& exchange_, ListenerLimits limits_, PeerCheck peer_check_)
        : exchange(exchange_)
        , limits(limits_)
        , peer_check(std::move(peer_check_))
        , acceptor(io)
        , retry(io)
        , workers(limits_.workers)
    { }

    void accept();
    // Starts a lookup of the connections waiting for one, unless one runs.
    void look_up_waiting();

    // A connection whose owner is not known yet, and what starts it once it is.
    struct Waiting {
        PeerConnection connection;
        std::function<void(PeerUser)> admit;
    };

    const HttpExchange& exchange;
    const ListenerLimits limits;
    const PeerCheck peer_check;
    // Declared before the I/O context: connections still queued in it count
    // themselves out while it is destroyed.
    std::size_t connections = 0; // touched on the I/O thread only
    asio::io_context io { 1 };
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    // Both touched on the I/O thread only: the connections accepted since the
    // running lookup began, and those it is answering.
    std::vector<Waiting> waiting;
    std::vector<Waiting> in_lookup;
    bool looking_up = false;
    asio::thread_pool workers;
    // One thread for owner lookups: a slow one (the Windows TCP table) delays
    // only the connections that arrived meanwhile, never requests in flight.
    asio::thread_pool lookups { 1 };
};

namespace {

// One client connection, driven on the I/O thread: head → gate → body → worker →
// answer → next head, each wait with its own deadline.
class Connection final : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, HttpListener::State& state)
        : stream_(std::move(socket))
        , state_(state)
    {
        ++state_.connections;
    }
    ~Connection() { --state_.connections; }

    // Once its owner is known; nothing is read before.
    void start(PeerUser peer)
    {
        peer_ = peer;
        read_head();
    }

private:
    void read_head()
    {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(state_.limits.head_bytes));
        // The gate judges a declared length against the route's own limit once
        // the head is read; the parser's default would refuse it first, as 400.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        request_ = Request {};
        stream_.expires_after(state_.limits.head_time);
        http::async_read_header(stream_, buffer_, *parser_,
            [self = shared_from_this()](error_code ec, std::size_t) { self->on_head(ec); });
    }

    void on_head(error_code ec)
    {
        if (ec) {
            // A client that left or went quiet is let go without a word.
            if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::eof
                || ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
                return close();
            return answer_unreadable(ec == http::error::header_limit ? 431
                    : ec == http::error::body_limit                  ? 413
                                                                     : 400);
        }
        const auto& head = parser_->get();
        request_.method = std::string(head.method_string());
        const std::string_view target = head.target();
        const auto question = target.find('?');
        request_.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos)
            request_.query = std::string(target.substr(question + 1));
        for (const auto& field : head)
            request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        keep_alive_ = head.keep_alive();

        Response response;
        const auto body_limit = state_.exchange.on_head(request_, response, peer_);
        if (!body_limit) {
            // An announced body stays unread, so the connection cannot carry another request.
            return send(std::move(response), !parser_->is_done() || !keep_alive_);
        }
        parser_->body_limit(static_cast<std::uint64_t>(*body_limit));
        if (parser_->is_done())
            return dispatch();
        if (http_text::same_name(request_.get_header_value("Expect"), "100-continue")) {
            stream_.expires_after(state_.limits.write_time);
            return asio::async_write(stream_, asio::buffer(kContinue, std::char_traits<char>::length(kContinue)),
                [self = shared_from_this()](error_code ec, std::size_t) {
                    if (ec)
                        return self->close();
                    self->read_body();
                });
        }
        read_body();
    }

    void read_body()
    {
        stream_.expires_after(state_.limits.body_time);
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
            if (!ec)
                return self->dispatch();
            if (ec == http::error::body_limit)
                return self->answer_unreadable(413);
            if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof
                || ec == asio::error::connection_reset)
                return self->close();
            self->answer_unreadable(400);
        });
    }

    void dispatch()
    {
        request_.body = std::move(parser_->get().body());
        parser_.reset();
        // Nothing is read while the handler runs; the client waits for its answer.
        stream_.expires_never();
        asio::post(state_.workers, [self = shared_from_this()] {
            // The answer crosses to the I/O thread by pointer: a handler's memory is
            // kept for reuse, never freed, so a short body moved out of it would leave
            // its characters behind there (and on this stack) indefinitely.
            auto response = std::make_unique<Response>();
            try {
                self->state_.exchange.on_request(self->request_, *response);
            } catch (...) {
                wipe(response->body);
                *response = Response {};
                response->status = 500;
            }
            asio::post(self->stream_.get_executor(), [self, response = std::move(response)] {
                self->send(std::move(*response), !self->keep_alive_);
                wipe(response->body);
            });
        });
    }

    void answer_unreadable(int status)
    {
        Response response;
        response.status = status;
        send(std::move(response), true);
    }

    void send(Response response, bool close_after)
    {
        state_.exchange.on_answer(request_, response);
        // answer_ is fresh here: drop_answer() resets it after every send.
        answer_.version(11);
        answer_.result(static_cast<unsigned>(response.status));
        for (auto& [name, value] : response.headers)
            answer_.set(name, value);
        answer_.body() = std::move(response.body);
        // A short body was copied, not moved: what is left of it here goes too.
        wipe(response.body);
        answer_.keep_alive(!close_after);
        answer_.prepare_payload();
        stream_.expires_after(state_.limits.write_time);
        http::async_write(stream_, answer_, [self = shared_from_this(), close_after](error_code ec, std::size_t) {
            self->drop_answer();
            if (ec)
                return self->close();
            if (close_after)
                return self->linger();
            self->read_head();
        });
    }

    // Once sent (or failed), an answer's body is wiped and its memory given back.
    // Assigning a fresh message is not enough: the body's string would keep its
    // buffer, and with it the answer (a recovery code, an unmasked text), for as
    // long as the connection lives; a kept-alive one may outlive /lock.
    void drop_answer() noexcept
    {
        wipe(answer_.body());
        answer_ = {};
        std::string().swap(answer_.body());
    }

    // After an answer that ends the connection, the client may still be sending a
    // body we refused: read and drop it for a moment, so closing does not reset
    // the connection before the client has read the answer.
    void linger()
    {
        if (!drain_) {
            drain_ = std::make_unique<char[]>(kDrainBytes);
            stream_.expires_after(kLingerTime);
        }
        stream_.async_read_some(asio::buffer(drain_.get(), kDrainBytes),
            [self = shared_from_this()](error_code ec, std::size_t) {
                if (ec)
                    return self->close();
                self->linger();
            });
    }

    void close()
    {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    HttpListener::State& state_;
    PeerUser peer_ = PeerUser::unknown;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Request request_;
    bool keep_alive_ = true;
    http::response<http::string_body> answer_;
    std::unique_ptr<char[]> drain_;
};

} // namespace

void HttpListener::State::accept()
{
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted)
            return;
        if (ec) {
            // Out of descriptors, most likely: wait a moment instead of spinning.
            retry.expires_after(std::chrono::milliseconds(50));
            retry.async_wait([this](error_code waited) {
                if (!waited)
                    accept();
            });
            return;
        }
        if (connections >= limits.max_connections) {
            error_code ignored;
            socket.close(ignored);
        } else {
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            const PeerConnection ends { endpoint_of(socket.remote_endpoint(ignored)),
                endpoint_of(socket.local_endpoint(ignored)) };
            auto connection = std::make_shared<Connection>(std::move(socket), *this);
            waiting.push_back({ ends, [connection](PeerUser who) { connection->start(who); } });
            look_up_waiting();
        }
        accept();
    });
}

void HttpListener::State::look_up_waiting()
{
    if (looking_up || waiting.empty())
        return;
    looking_up = true;
    in_lookup = std::move(waiting);
    waiting.clear();
    std::vector<PeerConnection> asked;
    asked.reserve(in_lookup.size());
    for (const auto& entry : in_lookup)
        asked.push_back(entry.connection);
    asio::post(lookups, [this, asked = std::move(asked)] {
        std::vector<PeerUser> owners;
        try {
            owners = peer_check(asked);
        } catch (...) {
            // No answer: every one of them counts as unknown.
        }
        owners.resize(asked.size(), PeerUser::unknown);
        asio::post(io, [this, owners = std::move(owners)] {
            auto answered = std::move(in_lookup);
            in_lookup.clear();
            looking_up = false;
            for (std::size_t i = 0; i < answered.size(); ++i)
                answered[i].admit(owners[i]);
            look_up_waiting();
        });
    });
}

HttpListener::HttpListener(const HttpExchange& exchange, ListenerLimits limits, PeerCheck peer_check)
    : state_(std::make_unique<State>(exchange, limits, peer_check ? std::move(peer_check) : PeerCheck(peer_users)))
{ }

HttpListener::~HttpListener()
{
    stop();
    state_->lookups.join();
    state_->workers.join();
}

Result<void> HttpListener::bind(std::uint16_t port)
{
    error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    auto& acceptor = state_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
#if !defined(_WIN32)
    // Lets a restarted core take its port back while old connections linger in
    // TIME_WAIT. (On Windows this option would let two cores share the port.)
    if (!ec)
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#else
    if (!ec) {
        // No other program may bind the same port beside us.
        BOOL exclusive = TRUE;
        ::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
            reinterpret_cast<const char*>(&exclusive), sizeof(exclusive));
    }
#endif
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error_code ignored;
        acceptor.close(ignored);
        return make_error(ec.message());
    }
    return {};
}

std::uint16_t HttpListener::bound_port() const
{
    error_code ignored;
    return state_->acceptor.local_endpoint(ignored).port();
}

void HttpListener::run()
{
    asio::post(state_->io, [state = state_.get()] { state->accept(); });
    state_->io.run();
}

void HttpListener::stop()
{
    asio::post(state_->io, [state = state_.get()] {
        error_code ignored;
        state->acceptor.close(ignored);
        state->io.stop();
    });
}

} // namespace saklavar::core
