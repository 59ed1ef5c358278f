#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core_health.h"
#include "shell/backend.h"

using namespace saklavar;
using namespace std::chrono_literals;

namespace {

// A loopback server that answers each connection with whatever bytes a case
// needs, including broken answers a real HTTP library would not send.
class RawServer {
public:
    using Handler = std::function<void(int fd, const std::string& request)>;

    // The address is zeroed, so port 0 lets the system choose a free port, which getsockname reads
    // back. The results of bind and listen are not checked.
    explicit RawServer(Handler handler) : handler_(std::move(handler))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~RawServer()
    {
        // The flag is set first, and then closing the listener makes the blocked accept return an
        // error, which ends accept_loop. The acceptor thread is joined before the workers because
        // it is the only thread that adds to workers_.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        for (auto& worker : workers_)
            worker.join();
    }

    std::uint16_t port() const { return port_; }
    std::vector<std::string> requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void accept_loop()
    {
        while (!stopping_) {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            // Only the acceptor thread grows workers_, and the destructor reads it only after
            // joining that thread.
            workers_.emplace_back([this, fd] {
                std::string request;
                char buffer[4096];
                // Reads only up to the blank line that ends the headers, which is enough for the
                // GET requests core_health sends.
                while (request.find("\r\n\r\n") == std::string::npos) {
                    auto n = ::recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        break;
                    request.append(buffer, static_cast<std::size_t>(n));
                }
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(request);
                }
                // The handler runs without the lock, and closing the socket afterwards ends the
                // response that the answers announce with "Connection: close".
                handler_(fd, request);
                ::close(fd);
            });
        }
    }

    Handler handler_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

// MSG_NOSIGNAL turns a write to a peer that has closed into an error return instead of a SIGPIPE
// that would end the test process. The result is ignored.
void send_text(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

std::string answer(int status, const std::string& body)
{
    // The reason phrase "X" is arbitrary, and Content-Length is the body's exact size in bytes.
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::uint16_t unused_port()
{
    // Learns a free port by binding, then closes it again when the probe is destroyed, so no
    // server is listening on the returned port.
    RawServer probe([](int, const std::string&) {});
    return probe.port(); // closed again when the probe goes
}

} // namespace

TEST(CoreHealth, returns_the_parsed_body_whatever_the_status)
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
        {200, "42", 42},
        {200, "\"metin\"", "metin"},
    };
    for (const auto& c : cases) {
        RawServer server([&](int fd, const std::string&) { send_text(fd, answer(c.status, c.body)); });
        auto result = core_health(server.port());
        ASSERT_TRUE(result.ok()) << c.body << ": " << result.error();
        EXPECT_EQ(*result, c.expected) << c.body;
    }
}

TEST(CoreHealth, a_body_that_is_not_exactly_one_json_value_fails_to_decode)
{
    // The failing bodies are an empty one, plain text, a value followed by other text, two values,
    // an unfinished object, and a leading vertical tab, which JSON does not count as whitespace.
    for (std::string body : {"", "hazır", "{} x", "{\"a\":1}{}", "{\"a\":", "\v{}"}) {
        RawServer server([&](int fd, const std::string&) { send_text(fd, answer(200, body)); });
        auto result = core_health(server.port());
        ASSERT_FALSE(result.ok()) << body;
        EXPECT_EQ(result.error(), "error decoding response body") << body;
    }
}

TEST(CoreHealth, asks_get_health_without_any_pairing_header)
{
    RawServer server([](int fd, const std::string&) { send_text(fd, answer(200, "{}")); });
    ASSERT_TRUE(core_health(server.port()).ok());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /health HTTP/1.1\r\n", 0), 0u) << requests[0];
    // The request must carry no pairing header.
    EXPECT_EQ(requests[0].find("X-NRV-Pair"), std::string::npos);
}

TEST(CoreHealth, no_listener_fails_with_the_sending_error_for_that_url)
{
    auto port = unused_port();
    auto result = core_health(port);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "error sending request for url (http://127.0.0.1:" + std::to_string(port) + "/health)");
}

TEST(CoreHealth, a_core_that_never_answers_is_given_up_on)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    // The handler holds the connection open without answering for up to 10 s. Releasing it after
    // the call lets the worker end quickly, so the server's destructor does not wait out the 10 s.
    RawServer server([released](int, const std::string&) { released.wait_for(10s); });
    auto started = std::chrono::steady_clock::now();
    auto result = core_health(server.port());
    auto took = std::chrono::steady_clock::now() - started;
    release.set_value();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "error sending request for url (http://127.0.0.1:" + std::to_string(server.port()) + "/health)");
    // The limit of 8 s is below the server's 10 s hold, so only a timeout inside core_health can
    // make the call return in time.
    EXPECT_LT(took, 8s) << "the request limit must end the call";
}

TEST(CoreHealth, a_body_cut_short_is_a_body_error)
{
    RawServer server([](int fd, const std::string&) {
        // The header promises 100 bytes but fewer are sent before the connection closes.
        send_text(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"conf");
    });
    auto result = core_health(server.port());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "request or response body error");
}

TEST(CoreHealth, overlapping_calls_each_get_their_own_answer)
{
    std::atomic<int> served{0};
    RawServer server([&](int fd, const std::string&) {
        // Each connection takes its number on arrival and then waits 200 ms, so both requests are
        // open at once. A set is compared because the order in which the calls finish is not
        // fixed.
        int n = ++served;
        std::this_thread::sleep_for(200ms); // keep both calls in flight together
        send_text(fd, answer(200, "{\"n\":" + std::to_string(n) + "}"));
    });
    auto first = std::async(std::launch::async, [&] { return core_health(server.port()); });
    auto second = std::async(std::launch::async, [&] { return core_health(server.port()); });
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ((std::set<int>{(*a)["n"].get<int>(), (*b)["n"].get<int>()}), (std::set<int>{1, 2}));
}

TEST(CommandDispatcher, takes_exactly_the_name_core_health)
{
    shell::detail::AppInner inner;
    shell::AppHandle app(inner);
    // The names that must not match include a trailing space, a change of case and a facility
    // command.
    for (const char* name : {"core_healthx", "Core_health", "core_health ", "", "plugin:shell|open"})
        EXPECT_FALSE(handle_command(app, shell::Invocation{name}).has_value()) << name;
    auto taken = handle_command(app, shell::Invocation{"core_health"});
    // The AppInner here is default-built, so the name is taken even though no core has been set
    // up.
    EXPECT_TRUE(taken.has_value()) << "the name is recognised even when the core is not there";
}
