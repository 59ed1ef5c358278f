#include "core/http_listener.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace saklavar::core {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Answers every request at its head with whose connection it came on.
class OwnerEcho final : public HttpExchange {
public:
    std::optional<std::size_t> on_head(const Request&, Response& res, PeerUser peer) const override
    {
        res.status = 200;
        res.body = peer == PeerUser::same ? "same" : peer == PeerUser::other ? "other" : "unknown";
        return std::nullopt;
    }
    void on_request(const Request&, Response& res) const override { res.status = 500; }
    void on_answer(const Request&, Response&) const override { }
};

// An owner lookup the test can hold, as a slow system answer would. Odd client
// ports belong to another user, even ones to ours.
class HeldLookup {
public:
    std::vector<PeerUser> operator()(std::span<const PeerConnection> connections)
    {
        std::unique_lock lock(mutex_);
        std::vector<std::uint16_t> ports;
        for (const auto& connection : connections)
            ports.push_back(connection.peer.port);
        batches_.push_back(ports);
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        std::vector<PeerUser> owners;
        for (const auto port : ports)
            owners.push_back(port % 2 == 0 ? PeerUser::same : PeerUser::other);
        return owners;
    }

    void hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Waits until `count` lookups have begun.
    bool wait_for_lookups(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return batches_.size() >= count; });
    }
    std::vector<std::vector<std::uint16_t>> batches()
    {
        std::lock_guard lock(mutex_);
        return batches_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::vector<std::vector<std::uint16_t>> batches_;
};

// One kept-alive client connection; every exchange has a deadline, so a server
// that never answers fails the test instead of hanging it.
class Client {
public:
    explicit Client(std::uint16_t port)
    {
        stream_.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    }
    std::uint16_t port() const { return stream_.socket().local_endpoint().port(); }

    // The answer's body, or nullopt when none came within the deadline.
    std::optional<std::string> ask()
    {
        http::request<http::empty_body> request { http::verb::get, "/", 11 };
        request.set(http::field::host, "127.0.0.1");
        http::response<http::string_body> response;
        boost::system::error_code result = asio::error::would_block;
        stream_.expires_after(10s);
        http::async_write(stream_, request, [&](boost::system::error_code ec, std::size_t) {
            if (ec) {
                result = ec;
                return;
            }
            http::async_read(stream_, buffer_, response,
                [&](boost::system::error_code read, std::size_t) { result = read; });
        });
        io_.restart();
        io_.run();
        if (result)
            return std::nullopt;
        return response.body();
    }

private:
    asio::io_context io_;
    beast::tcp_stream stream_ { io_ };
    beast::flat_buffer buffer_;
};

std::string owner_of(std::uint16_t port)
{
    return port % 2 == 0 ? "same" : "other";
}

TEST(HttpListener, a_slow_owner_lookup_holds_up_only_the_connections_that_arrived_meanwhile)
{
    OwnerEcho echo;
    HeldLookup lookup;
    HttpListener listener(echo, ListenerLimits {}, [&lookup](std::span<const PeerConnection> connections) {
        return lookup(connections);
    });
    ASSERT_TRUE(listener.bind(0));
    std::thread serving([&listener] { listener.run(); });

    Client first(listener.bound_port());
    EXPECT_EQ(first.ask(), owner_of(first.port()));

    lookup.hold();
    Client second(listener.bound_port());
    ASSERT_TRUE(lookup.wait_for_lookups(2));
    std::vector<std::unique_ptr<Client>> later;
    for (int i = 0; i < 3; ++i)
        later.push_back(std::make_unique<Client>(listener.bound_port()));
    // While the system is slow to name the second connection's owner, the
    // connection already admitted is served as usual.
    EXPECT_EQ(first.ask(), owner_of(first.port()));
    EXPECT_EQ(lookup.batches().size(), 2u);
    lookup.release();

    // Each connection gets its own owner's answer, wherever it sat in a batch.
    EXPECT_EQ(second.ask(), owner_of(second.port()));
    std::vector<std::uint16_t> later_ports;
    for (auto& client : later) {
        EXPECT_EQ(client->ask(), owner_of(client->port()));
        later_ports.push_back(client->port());
    }
    listener.stop();
    serving.join();

    // The connections that arrived during the held lookup were asked together
    // (one split is allowed: an accept may complete just after the release).
    const auto batches = lookup.batches();
    ASSERT_GE(batches.size(), 3u);
    EXPECT_LE(batches.size(), 4u);
    EXPECT_EQ(batches[0], std::vector<std::uint16_t> { first.port() });
    EXPECT_EQ(batches[1], std::vector<std::uint16_t> { second.port() });
    std::vector<std::uint16_t> asked_later;
    for (std::size_t i = 2; i < batches.size(); ++i)
        asked_later.insert(asked_later.end(), batches[i].begin(), batches[i].end());
    std::sort(asked_later.begin(), asked_later.end());
    std::sort(later_ports.begin(), later_ports.end());
    EXPECT_EQ(asked_later, later_ports);
}

} // namespace
} // namespace saklavar::core
