#pragma once
// A cpp-httplib server in the test process on a free loopback port.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace saklavar::update {

// A server on a free loopback port, answering on its own thread until destroyed.
class LocalServer {
public:
    explicit LocalServer(const std::function<void(httplib::Server&)>& routes, const std::string& address = "127.0.0.1")
        : address_(address)
    {
        routes(server_);
        // One request per connection, so stopping never waits on an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port(address_);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs would be lost and leave join() waiting for ever.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer()
    {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://" + address_ + ":" + std::to_string(port_) + path; }
private:
    std::string address_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

} // namespace saklavar::update
