// core_health over WinHTTP against raw loopback servers (Winsock), the same
// cases the Linux client passes: any status, exactly one JSON value, the three
// error texts, the 3-second limit, no header of ours.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core_health.h"

using namespace saklavar;
using namespace std::chrono_literals;

namespace {

// As RawServer's first member it is constructed before the listener socket is made and destroyed
// after every other member, so all Winsock calls fall between WSAStartup and WSACleanup.
struct Winsock {
    Winsock()
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { ::WSACleanup(); }
};

// A loopback server that answers each connection with whatever bytes a case
// needs, including broken answers a real HTTP library would not send.
class RawServer {
public:
    using Handler = std::function<void(SOCKET peer)>;

    // Binding port 0 on loopback lets the system pick a free port, read back through getsockname;
    // the accept thread starts last, once listener_ and port_ are set.
    explicit RawServer(Handler handler) : handler_(std::move(handler))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        int size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    // Closing the listener makes the blocked accept return INVALID_SOCKET and ends accept_loop;
    // the acceptor is joined before the workers because it alone adds to workers_.
    ~RawServer()
    {
        ::closesocket(listener_);
        acceptor_.join();
        for (auto& worker : workers_)
            worker.join();
    }

    std::uint16_t port() const { return port_; }
    // A copy taken under the lock, since workers may still be appending.
    std::vector<std::string> requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void accept_loop()
    {
        for (;;) {
            SOCKET peer = ::accept(listener_, nullptr, nullptr);
            if (peer == INVALID_SOCKET)
                return;
            // One thread per connection, so a stalled handler does not hold up the next
            // connection, which the overlapping-calls test relies on.
            workers_.emplace_back([this, peer] {
                std::string request;
                char buffer[4096];
                // Reads only through the blank line that ends the headers; a closed or failed read
                // stops early and the partial text is still recorded.
                while (request.find("\r\n\r\n") == std::string::npos) {
                    int n = ::recv(peer, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        break;
                    request.append(buffer, static_cast<std::size_t>(n));
                }
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(request);
                }
                // After the handler writes its answer, shutting down both directions and closing
                // marks the end of the response for the client.
                handler_(peer);
                ::shutdown(peer, SD_BOTH);
                ::closesocket(peer);
            });
        }
    }

    Winsock winsock_;
    Handler handler_;
    SOCKET listener_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

void send_text(SOCKET peer, const std::string& text) { ::send(peer, text.data(), static_cast<int>(text.size()), 0); }

std::string answer(int status, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Expected error both when nothing listens and when the limit runs out; it names the full URL with
// the port.
std::string sending_error(std::uint16_t port)
{
    return "error sending request for url (http://127.0.0.1:" + std::to_string(port) + "/health)";
}

} // namespace

TEST(CoreHealthWinHttp, returns_the_parsed_body_whatever_the_status)
{
    struct Case {
        int status;
        std::string body;
        nlohmann::json expected;
    } cases[] = {
        {200, R"({"configured":true,"unlocked":false,"pair_token":"abc"})",
         {{"configured", true}, {"unlocked", false}, {"pair_token", "abc"}}},
        {500, R"({"error":"boom"})", {{"error", "boom"}}},
        {404, "[1,2]", nlohmann::json::array({1, 2})},
        {200, "{}\n", nlohmann::json::object()},
        {200, "null \t\r\n", nullptr},
        {200, "\"metin\"", "metin"},
    };
    for (const auto& c : cases) {
        // A fresh server per case keeps each answer on its own port.
        RawServer server([&](SOCKET peer) { send_text(peer, answer(c.status, c.body)); });
        auto result = core_health(server.port());
        ASSERT_TRUE(result.ok()) << c.body << ": " << result.error();
        EXPECT_EQ(*result, c.expected) << c.body;
    }
}

TEST(CoreHealthWinHttp, a_body_that_is_not_exactly_one_json_value_fails_to_decode)
{
    // Each body is empty, not JSON, JSON with trailing text, two values, or JSON after a vertical
    // tab, which JSON does not count as whitespace.
    for (std::string body : {"", "hazır", "{} x", "{\"a\":1}{}", "\v{}"}) {
        RawServer server([&](SOCKET peer) { send_text(peer, answer(200, body)); });
        auto result = core_health(server.port());
        ASSERT_FALSE(result.ok()) << body;
        EXPECT_EQ(result.error(), "error decoding response body") << body;
    }
}

TEST(CoreHealthWinHttp, asks_get_health_without_a_pairing_header_or_a_user_agent)
{
    RawServer server([](SOCKET peer) { send_text(peer, answer(200, "{}")); });
    ASSERT_TRUE(core_health(server.port()).ok());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind from position 0 checks that the request starts with this line.
    EXPECT_EQ(requests[0].rfind("GET /health HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_EQ(requests[0].find("X-NRV-Pair"), std::string::npos);
    EXPECT_EQ(requests[0].find("User-Agent"), std::string::npos) << requests[0];
}

TEST(CoreHealthWinHttp, a_redirect_is_not_followed)
{
    RawServer server([](SOCKET peer) {
        send_text(peer, "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    });
    auto result = core_health(server.port());
    ASSERT_TRUE(result.ok()) << result.error();
    // One request means the client did not go on to /elsewhere and took the 302's body as the
    // result.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(CoreHealthWinHttp, no_listener_fails_with_the_sending_error_for_that_url)
{
    std::uint16_t port;
    {
        // A server made and destroyed gives a port that was just free and now has no listener.
        RawServer probe([](SOCKET) {});
        port = probe.port();
    }
    auto result = core_health(port);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), sending_error(port));
}

TEST(CoreHealthWinHttp, a_core_that_never_answers_is_given_up_on_after_the_limit)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    // Holds the connection open without answering for up to 10 seconds; setting release frees it
    // once the result is in, so the destructor's join does not wait out the rest.
    RawServer server([released](SOCKET) { released.wait_for(10s); });
    auto started = std::chrono::steady_clock::now();
    auto result = core_health(server.port());
    auto took = std::chrono::steady_clock::now() - started;
    release.set_value();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), sending_error(server.port()));
    EXPECT_LT(took, 5s) << "the request limit must end the call";
}

TEST(CoreHealthWinHttp, a_body_that_trickles_past_the_limit_is_a_body_error)
{
    std::atomic<bool> stop{false};
    RawServer server([&](SOCKET peer) {
        // Promises 1000 bytes, sends one, then a space every 100 ms: 100 rounds would last 10
        // seconds, well past the limit.
        send_text(peer, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n[");
        for (int i = 0; i < 100 && !stop; ++i) {
            std::this_thread::sleep_for(100ms);
            send_text(peer, " ");
        }
    });
    auto started = std::chrono::steady_clock::now();
    auto result = core_health(server.port());
    auto took = std::chrono::steady_clock::now() - started;
    // Ends the handler's loop so the server's destructor can join it soon.
    stop = true;
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "request or response body error");
    EXPECT_LT(took, 5s);
}

TEST(CoreHealthWinHttp, a_body_cut_short_is_a_body_error)
{
    // Content-Length says 100 bytes but only 6 arrive before the connection closes.
    RawServer server([](SOCKET peer) { send_text(peer, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"conf"); });
    auto result = core_health(server.port());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "request or response body error");
}

TEST(CoreHealthWinHttp, overlapping_calls_each_get_their_own_answer)
{
    std::atomic<int> served{0};
    RawServer server([&](SOCKET peer) {
        int n = ++served;
        std::this_thread::sleep_for(200ms); // keep both calls in flight together
        send_text(peer, answer(200, "{\"n\":" + std::to_string(n) + "}"));
    });
    auto first = std::async(std::launch::async, [&] { return core_health(server.port()); });
    auto second = std::async(std::launch::async, [&] { return core_health(server.port()); });
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a.ok() && b.ok());
    // Distinct n values show each call read the answer from its own connection.
    EXPECT_NE((*a)["n"], (*b)["n"]);
}
