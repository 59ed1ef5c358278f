// The WinHTTP client and the update check over it, against cpp-httplib servers
// in this test process on free 127.0.0.1 ports (plain HTTP: TLS with the system
// store is Windows' own and cannot be shown under Wine).
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "update/package_download.h"
#include "update/update_check.h"
#include "update/winhttp_http_client.h"

#include "local_server.h"

namespace saklavar::update {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Keeps the head and the blocks; can refuse a block or skip the body.
class Collector final : public HttpBodyReceiver {
public:
    bool read_body = true;
    std::optional<std::string> refuse_with;

    bool on_head(const HttpResponseHead& received) override
    {
        head = received;
        ++heads;
        return read_body;
    }
    Result<void> on_block(std::span<const std::uint8_t> block) override
    {
        if (refuse_with)
            return make_error(*refuse_with);
        body.append(block.begin(), block.end());
        ++blocks;
        return {};
    }

    HttpResponseHead head;
    int heads = 0;
    int blocks = 0;
    std::string body;
};

constexpr std::size_t kStreamBlock = 100 * 1024;
constexpr int kStreamBlocks = 5;

void add_routes(httplib::Server& server)
{
    server.Get("/status", [](const httplib::Request&, httplib::Response& res) {
        res.status = 201;
        res.set_header("X-Custom", "one");
        res.set_content("made", "text/plain");
    });
    server.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
        json headers = json::object();
        for (const auto& [name, value] : req.headers)
            headers[name] = value;
        res.set_content(headers.dump(), "application/json");
    });
    server.Get("/stream", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= kStreamBlock * kStreamBlocks) {
                sink.done();
                return true;
            }
            std::string block(kStreamBlock, static_cast<char>('a' + offset / kStreamBlock));
            sink.write(block.data(), block.size());
            return true;
        });
    });
    server.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        int left = std::stoi(req.matches[1]);
        if (left == 0)
            res.set_content("arrived", "text/plain");
        else
            res.set_redirect("/redirect/" + std::to_string(left - 1), 302);
    });
    server.Get("/bounce", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect(req.get_param_value("to"), 302);
    });
    server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            std::string block(64 * 1024, 'e');
            return sink.write(block.data(), block.size());
        });
    });
    server.Get("/announced", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(100ull * 1024 * 1024 * 1024, "application/octet-stream",
                                 [](size_t, size_t, httplib::DataSink& sink) {
                                     std::string block(64 * 1024, 'a');
                                     return sink.write(block.data(), block.size());
                                 });
    });
    server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(200ms);
            return sink.write("t", 1);
        });
    });
    server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(3s);
        res.set_content("late", "text/plain");
    });
}

class WinHttpAgainstLocalServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new LocalServer(add_routes); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    // The local servers speak plain HTTP, which a request must allow.
    Result<HttpResponseHead> get(const std::string& path, Collector& collector, HttpRequest request = {})
    {
        request.url = server_->url(path);
        request.allow_insecure_transport = true;
        return client_.get(request, collector);
    }

    static LocalServer* server_;
    WinHttpClient client_;
};
LocalServer* WinHttpAgainstLocalServer::server_ = nullptr;

// A port on 127.0.0.1 that nothing listens on: bound once, then released.
int closed_port()
{
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(probe);
    return ntohs(address.sin_port);
}

TEST_F(WinHttpAgainstLocalServer, reports_status_reason_headers_and_body)
{
    Collector collector;
    auto head = get("/status", collector);
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head->status, 201);
    EXPECT_EQ(head->reason, "Created");
    EXPECT_EQ(head->header("x-custom"), "one");
    EXPECT_EQ(head->header("Content-Length"), "4");
    EXPECT_EQ(collector.heads, 1);
    EXPECT_EQ(collector.head.status, 201);
    EXPECT_EQ(collector.body, "made");
}

TEST_F(WinHttpAgainstLocalServer, sends_our_user_agent_the_given_headers_and_asks_for_identity_encoding)
{
    struct Case {
        const char* what;
        HeaderList headers;
        std::string user_agent;
    } cases[] = {
        {"default agent", {{"X-Test", "value with spaces"}, {"Accept", "application/json"}}, updater_user_agent()},
        {"the caller's agent wins", {{"User-Agent", "custom/2"}, {"X-Test", "value with spaces"}}, "custom/2"},
    };
    for (const auto& c : cases) {
        Collector collector;
        HttpRequest request;
        request.headers = c.headers;
        auto head = get("/echo", collector, request);
        ASSERT_TRUE(head.ok()) << c.what << ": " << head.error();
        auto seen = json::parse(collector.body);
        EXPECT_EQ(seen["User-Agent"], c.user_agent) << c.what;
        EXPECT_EQ(seen["X-Test"], "value with spaces") << c.what;
        EXPECT_EQ(seen["Accept-Encoding"], "identity") << c.what;
    }
}

TEST_F(WinHttpAgainstLocalServer, streams_the_body_block_by_block)
{
    Collector collector;
    auto head = get("/stream", collector);
    ASSERT_TRUE(head.ok()) << head.error();
    ASSERT_EQ(collector.body.size(), kStreamBlock * kStreamBlocks);
    for (int i = 0; i < kStreamBlocks; ++i)
        EXPECT_EQ(collector.body[i * kStreamBlock], static_cast<char>('a' + i));
    EXPECT_GT(collector.blocks, 1);
}

TEST_F(WinHttpAgainstLocalServer, ends_with_the_receivers_error_or_without_the_body_when_asked)
{
    Collector refusing;
    refusing.refuse_with = "the answer is larger than the limit";
    auto refused = get("/stream", refusing);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "the answer is larger than the limit");

    Collector head_only;
    head_only.read_body = false;
    auto head = get("/stream", head_only);
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head_only.body.empty());
}

TEST_F(WinHttpAgainstLocalServer, follows_up_to_ten_redirects)
{
    Collector ten;
    auto arrived = get("/redirect/10", ten);
    ASSERT_TRUE(arrived.ok()) << arrived.error();
    EXPECT_EQ(arrived->status, 200);
    EXPECT_EQ(ten.body, "arrived");

    Collector eleven;
    auto too_many = get("/redirect/11", eleven);
    ASSERT_FALSE(too_many.ok()) << "status " << too_many->status;
    EXPECT_NE(too_many.error().find("redirects"), std::string::npos) << too_many.error();
}

// "/bounce?to=<url>", the URL encoded so that one can hold another.
std::string bounce_to(const std::string& url)
{
    std::string path = "/bounce?to=";
    for (unsigned char c : url) {
        constexpr char kHex[] = "0123456789ABCDEF";
        if (std::isalnum(c) || c == '.' || c == '-')
            path += static_cast<char>(c);
        else
            path += std::string("%") + kHex[c >> 4] + kHex[c & 15];
    }
    return path;
}

TEST_F(WinHttpAgainstLocalServer, sends_credentials_through_redirects_only_to_the_host_and_port_first_asked)
{
    LocalServer other_port(add_routes); // the same 127.0.0.1: another host to libcurl
    struct Case {
        const char* what;
        std::string path;
        bool credentials;
    } cases[] = {
        {"a redirect on the same server", bounce_to("/echo"), true},
        {"a redirect to another port", bounce_to(other_port.url("/echo")), false},
        {"back to the first server after another port", bounce_to(other_port.url(bounce_to(server_->url("/echo")))),
         true},
    };
    for (const auto& c : cases) {
        Collector collector;
        HttpRequest request;
        request.headers = {{"Authorization", "Bearer secret"}, {"Cookie", "session=secret"}, {"X-Test", "kept"}};
        auto head = get(c.path, collector, request);
        ASSERT_TRUE(head.ok()) << c.what << ": " << head.error();
        ASSERT_EQ(head->status, 200) << c.what;
        auto seen = json::parse(collector.body);
        EXPECT_EQ(seen.contains("Authorization"), c.credentials) << c.what << ": " << collector.body;
        EXPECT_EQ(seen.contains("Cookie"), c.credentials) << c.what << ": " << collector.body;
        EXPECT_EQ(seen.value("X-Test", ""), "kept") << c.what;
        EXPECT_EQ(collector.heads, 1) << c.what;
    }
}

TEST_F(WinHttpAgainstLocalServer, bounds_the_whole_request_by_the_timeout)
{
    struct Case {
        const char* what;
        std::chrono::milliseconds timeout;
    } cases[] = {{"half a second", 500ms}, {"zero means at once", 0ms}};
    for (const auto& c : cases) {
        Collector collector;
        HttpRequest request;
        request.timeout = c.timeout;
        auto started = std::chrono::steady_clock::now();
        auto result = get("/slow", collector, request);
        auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_NE(result.error().find("imed out"), std::string::npos) << c.what << ": " << result.error();
        EXPECT_LT(took, 2500ms) << c.what;
    }
}

TEST_F(WinHttpAgainstLocalServer, fetches_plain_http_only_when_allowed)
{
    Collector collector;
    HttpRequest request;
    request.url = server_->url("/status");
    auto refused = client_.get(request, collector);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "request to " + request.url + " refused: " + request.url
                                   + " is not an https URL, and the updater fetches nothing else unless "
                                     "`dangerousInsecureTransportProtocol` is set");
    EXPECT_EQ(collector.heads, 0);
}

TEST_F(WinHttpAgainstLocalServer, stops_a_body_at_its_cap_and_a_transfer_below_the_low_speed_limit)
{
    struct Case {
        const char* what;
        const char* path;
        std::optional<std::uint64_t> cap;
        std::optional<LowSpeedLimit> low_speed;
        std::string message;
        bool any_block;
    } cases[] = {
        {"an endless body", "/endless", 1024 * 1024, std::nullopt, "the answer is larger than the limit of 1048576 bytes",
         true},
        {"a Content-Length above the cap", "/announced", 1024 * 1024, std::nullopt,
         "the answer is larger than the limit of 1048576 bytes", false},
        {"one byte every 200 ms", "/trickle", std::nullopt, LowSpeedLimit{1000, std::chrono::seconds(1)},
         "Operation too slow. Less than 1000 bytes/sec transferred the last 1 seconds", true},
    };
    for (const auto& c : cases) {
        Collector collector;
        HttpRequest request;
        request.max_body_bytes = c.cap;
        request.low_speed = c.low_speed;
        request.timeout = 20s;
        auto started = std::chrono::steady_clock::now();
        auto result = get(c.path, collector, request);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_NE(result.error().find(c.message), std::string::npos) << c.what << ": " << result.error();
        EXPECT_LE(collector.body.size(), 1024u * 1024) << c.what;
        EXPECT_EQ(collector.blocks > 0, c.any_block) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.what;
    }
}

TEST_F(WinHttpAgainstLocalServer, names_the_url_without_credentials_when_the_connection_is_refused)
{
    auto port = std::to_string(closed_port());
    Collector collector;
    HttpRequest request;
    request.url = "http://user:secret@127.0.0.1:" + port + "/latest.json";
    request.allow_insecure_transport = true;
    auto result = client_.get(request, collector);
    ASSERT_FALSE(result.ok());
    const std::string start = "request to http://127.0.0.1:" + port + "/latest.json failed: ";
    EXPECT_EQ(result.error().substr(0, start.size()), start) << result.error();
    EXPECT_EQ(result.error().find("secret"), std::string::npos) << result.error();
    EXPECT_EQ(collector.heads, 0);
}

TEST(WinHttpProxy, sends_the_request_to_the_given_proxy)
{
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> seen; // target, Host header
    LocalServer proxy([&](httplib::Server& server) {
        server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            seen.emplace_back(req.target, req.get_header_value("Host"));
            res.set_content("proxied", "text/plain");
        });
    });
    WinHttpClient client;
    Collector collector;
    HttpRequest request;
    // Nothing listens there (and no name needs resolving): only the proxy can answer.
    request.url = "http://127.0.0.2:9/latest.json?x=1";
    request.allow_insecure_transport = true;
    request.proxy = proxy.url("");
    auto head = client.get(request, collector);
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(collector.body, "proxied");
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "http://127.0.0.2:9/latest.json?x=1"); // the absolute form a proxy is asked with
    EXPECT_EQ(seen[0].second, "127.0.0.2:9");

    Collector unused;
    request.proxy = "socks5://127.0.0.1:1080";
    auto refused = client.get(request, unused);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("only http:// proxies"), std::string::npos) << refused.error();
}

// The current user's proxy settings, as the Internet Settings dialog stores them;
// the value there before is put back at the end.
class UserProxySettings {
public:
    UserProxySettings(const std::string& proxy, const std::string& bypass)
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        DWORD size = 0;
        if (RegQueryValueExW(key_, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
            previous_.emplace(size, '\0');
            RegQueryValueExW(key_, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(previous_->data()), &size);
        }
        std::string blob;
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                blob += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        constexpr std::uint32_t kDirect = 1, kFixedProxy = 2;
        put32(0x46); // layout version
        put32(0);    // change counter
        put32(kDirect | kFixedProxy);
        put32(static_cast<std::uint32_t>(proxy.size()));
        blob += proxy;
        put32(static_cast<std::uint32_t>(bypass.size()));
        blob += bypass;
        put32(0); // no configuration script
        blob.append(32, '\0');
        RegSetValueExW(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                       static_cast<DWORD>(blob.size()));
    }
    ~UserProxySettings()
    {
        if (previous_)
            RegSetValueExW(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(previous_->data()),
                           static_cast<DWORD>(previous_->size()));
        else
            RegDeleteValueW(key_, kValue);
        RegCloseKey(key_);
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    static constexpr const wchar_t* kValue = L"DefaultConnectionSettings";
    HKEY key_ = nullptr;
    std::optional<std::string> previous_;
};

// Sets the proxy variables for one case and removes them again.
class ProxyVariables {
public:
    ProxyVariables(const std::wstring& http_proxy, const std::wstring& no_proxy)
    {
        SetEnvironmentVariableW(L"HTTP_PROXY", http_proxy.c_str());
        SetEnvironmentVariableW(L"NO_PROXY", no_proxy.empty() ? nullptr : no_proxy.c_str());
    }
    ~ProxyVariables()
    {
        SetEnvironmentVariableW(L"HTTP_PROXY", nullptr);
        SetEnvironmentVariableW(L"NO_PROXY", nullptr);
    }
};

// A proxy that answers every request itself, and a server on 127.0.0.2 that only
// a direct request reaches: which of the two answers shows the proxy chosen.
class WinHttpProxyChoice : public ::testing::Test {
protected:
    // The body that came back, or the error.
    std::string fetch_through_choice()
    {
        WinHttpClient client;
        Collector collector;
        HttpRequest request;
        request.url = direct_.url("/direct");
        request.allow_insecure_transport = true;
        auto head = client.get(request, collector);
        return head.ok() ? collector.body : head.error();
    }

    std::atomic<int> proxied_{0};
    LocalServer proxy_{[this](httplib::Server& server) {
        server.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
            ++proxied_;
            res.set_content("proxied", "text/plain");
        });
    }};
    LocalServer direct_{
        [](httplib::Server& server) {
            server.Get("/direct", [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
        },
        "127.0.0.2"};
};

TEST_F(WinHttpProxyChoice, follows_the_users_fixed_proxy_and_its_bypass_list)
{
    auto proxy_address = "127.0.0.1:" + std::to_string(proxy_.port());
    // 127.0.0.1 is always bypassed, so other test programs talking to their own
    // loopback servers meanwhile never reach this proxy.
    struct Case {
        const char* what;
        std::string bypass;
        std::string body;
    } cases[] = {
        {"a host not in the bypass list goes through the proxy", "127.0.0.1", "proxied"},
        {"a host in the bypass list is asked directly", "127.0.0.1;127.0.0.2", "direct"},
    };
    for (const auto& c : cases) {
        UserProxySettings settings(proxy_address, c.bypass);
        EXPECT_EQ(fetch_through_choice(), c.body) << c.what;
    }
    EXPECT_EQ(proxied_.load(), 1);
}

TEST_F(WinHttpProxyChoice, follows_the_proxy_variables_and_no_proxy)
{
    auto proxy_url = std::wstring(L"http://127.0.0.1:") + std::to_wstring(proxy_.port());
    struct Case {
        const char* what;
        std::wstring no_proxy;
        std::string body;
        bool with_scheme = true;
    } cases[] = {
        {"HTTP_PROXY alone", L"", "proxied"},
        {"the host in NO_PROXY", L"localhost,127.0.0.2", "direct"},
        {"NO_PROXY=*", L"*", "direct"},
        {"another host in NO_PROXY", L".example.com", "proxied"},
        {"a proxy named without a scheme", L"", "proxied", false},
    };
    for (const auto& c : cases) {
        ProxyVariables variables(c.with_scheme ? proxy_url : proxy_url.substr(std::wstring(L"http://").size()),
                                 c.no_proxy);
        EXPECT_EQ(fetch_through_choice(), c.body) << c.what;
    }
}

// The update check and the package download as the updater runs them, over WinHTTP.
class UpdateOverWinHttp : public ::testing::Test {
protected:
    static json manifest(const std::string& version)
    {
        return {{"version", version}, {"url", "https://dl.example/p.exe"}, {"signature", "c2ln"}};
    }

    LocalServer server_{[](httplib::Server& server) {
        server.Get("/none", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        server.Get("/offer", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(manifest("1.1.0").dump(), "application/json");
        });
        server.Get("/error", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        server.Get("/package", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(200 * 1024, 'p'), "application/octet-stream");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    }};
    WinHttpClient client_;
    const PlatformWords platform_{"windows", "x86_64", "nsis"};
};

TEST_F(UpdateOverWinHttp, walks_the_endpoints_as_on_every_platform)
{
    auto refused = "http://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json";
    struct Case {
        const char* what;
        std::vector<std::string> endpoints;
        std::optional<std::string> offered; // the version, when one is offered
        std::string message_start;          // empty: no failure
    } cases[] = {
        {"204 first ends the walk with no update", {server_.url("/none"), server_.url("/offer")}, std::nullopt, ""},
        {"a 500 is skipped", {server_.url("/error"), server_.url("/offer")}, "1.1.0", ""},
        {"a connection failure is remembered over a later 500", {refused, server_.url("/error")}, std::nullopt,
         "request to " + refused + " failed: "},
    };
    for (const auto& c : cases) {
        UpdateSettings settings;
        settings.endpoints = c.endpoints;
        settings.dangerous_insecure_transport_protocol = true;
        auto result = check_for_update(client_, settings, "1.0.0", {}, platform_);
        if (c.message_start.empty()) {
            ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
            ASSERT_EQ(result->has_value(), c.offered.has_value()) << c.what;
            if (c.offered)
                EXPECT_EQ((*result)->version.to_string(), *c.offered) << c.what;
        } else {
            ASSERT_FALSE(result.ok()) << c.what;
            EXPECT_EQ(result.error().substr(0, c.message_start.size()), c.message_start) << c.what << ": "
                                                                                         << result.error();
        }
    }
}

TEST_F(UpdateOverWinHttp, downloads_with_progress_events_and_reports_a_failed_status)
{
    std::vector<json> events;
    HttpRequest request;
    request.url = server_.url("/package");
    request.allow_insecure_transport = true;
    auto bytes = download_package(client_, request, [&](const json& event) { events.push_back(event); });
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(bytes->size(), 200u * 1024);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"data", {{"contentLength", 200 * 1024}}}}));
    EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
    std::size_t progress = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["event"], "Progress");
        progress += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(progress, 200u * 1024);

    request.url = server_.url("/missing");
    auto missing = download_package(client_, request, {});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "`Download request failed with status: 404 Not Found`");
}

} // namespace
} // namespace saklavar::update
