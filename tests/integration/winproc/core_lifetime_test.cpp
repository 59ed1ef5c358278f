// The real nrv-kasa-core.exe started the way the host starts it (Command and
// Child): its stdin reaching end-of-file ends it cleanly, a kill ends it with 1.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "common/windows_text.h"
#include "shell/child_process.h"
#include "windows_test_support.h"

namespace fs = std::filesystem;
using namespace saklavar;
using namespace std::chrono_literals;

namespace {

// A move-only owner of one socket. Declaring the move constructor removes copying, so only one
// object ever closes a given socket.
class Socket {
public:
    explicit Socket(SOCKET s = INVALID_SOCKET) : s_(s) {}
    // The source is left as INVALID_SOCKET, so its destructor skips closesocket.
    Socket(Socket&& other) noexcept : s_(std::exchange(other.s_, INVALID_SOCKET)) {}
    ~Socket()
    {
        if (s_ != INVALID_SOCKET)
            ::closesocket(s_);
    }
    SOCKET get() const { return s_; }

private:
    SOCKET s_;
};

// The port and the address are converted to network byte order.
sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    return address;
}

// Binding to port 0 lets the system pick an unused port, which is then read back. The socket
// closes on return, so the port is only free at that moment and the core binds it later.
int free_port()
{
    Socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    auto address = loopback(0);
    ::bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    int size = sizeof address;
    ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&address), &size);
    return ::ntohs(address.sin_port);
}

// GET /health on a connection left open afterwards (as a web view keeps one
// between its polls); nullopt while nothing answers.
std::optional<Socket> health_on_open_connection(int port)
{
    Socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    auto address = loopback(port);
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    ::send(s.get(), request.data(), static_cast<int>(request.size()), 0);
    // Without the 5-second receive timeout, a core that accepts but never answers would block recv
    // forever.
    DWORD timeout = 5000;
    ::setsockopt(s.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    char buffer[4096];
    int got = ::recv(s.get(), buffer, sizeof buffer, 0);
    // Only a reply that begins with the 200 status line counts. The connection is returned still
    // open.
    if (got <= 0 || std::string_view(buffer, static_cast<std::size_t>(got)).rfind("HTTP/1.1 200", 0) != 0)
        return std::nullopt;
    return s;
}

class CoreLifetimeTest : public ::testing::Test {
protected:
    // Winsock is started first because free_port needs sockets. The folder name combines the
    // process id and the test name to keep runs apart. The folder itself is not created here.
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
        auto core = shell::sidecar_path("nrv-kasa-core-test");
        ASSERT_TRUE(core.ok()) << core.error();
        core_ = *core;
        ASSERT_TRUE(fs::exists(core_));
        folder_ = fs::temp_directory_path() / ("saklavar-core-lifetime-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        port_ = free_port();
    }
    void TearDown() override
    {
        // The process watch is dropped before the folder is removed and Winsock is shut down.
        process_.reset();
        test::remove_folder(folder_);
        ::WSACleanup();
    }

    // Started as the host starts it, plus a private vault folder and port.
    Result<shell::Child> start()
    {
        // NRV_KASA_TEST_KDF=fast is set alongside the private port and vault folder.
        auto child = shell::Command(core_)
                         .env("NRV_AGENT_PORT", std::to_string(port_))
                         .env("NRV_KASA_DIR", utf8_from_wide(folder_.wstring()))
                         .env("NRV_KASA_TEST_KDF", "fast")
                         .spawn();
        // process_ is set only when the spawn succeeded. The tests assert it before calling
        // through it.
        if (child)
            process_.emplace(static_cast<DWORD>(child->pid()));
        return child;
    }

    // Polls for up to 20 seconds. Each round tries /health, then waits up to 50 ms for the process
    // to end. That wait also paces the loop, and it returns nullopt at once if the core has
    // exited.
    std::optional<Socket> wait_until_serving()
    {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto connection = health_on_open_connection(port_))
                return connection;
            if (process_->ended(50ms))
                return std::nullopt;
        }
        return std::nullopt;
    }

    fs::path core_;
    fs::path folder_;
    int port_ = 0;
    std::optional<test::ProcessWatch> process_;
};

} // namespace

TEST_F(CoreLifetimeTest, releasing_the_handle_closes_stdin_and_the_core_exits_0)
{
    auto child = start();
    ASSERT_TRUE(child.ok()) << child.error();
    ASSERT_TRUE(process_ && process_->opened());
    // The connection stays open through the rest of the test, so the core must end even with a
    // client still connected.
    auto connection = wait_until_serving();
    ASSERT_TRUE(connection.has_value()) << "the core never answered /health; exit code " << process_->exit_code();
    {
        // The moved-out Child is destroyed at the closing brace. This is the release the test name
        // refers to.
        auto released = std::move(child).value();
    }
    ASSERT_TRUE(process_->ended(5000ms)) << "the core keeps running after its stdin reached end-of-file";
    // End-of-file on stdin must count as a clean exit with code 0.
    EXPECT_EQ(process_->exit_code(), 0u);
}

TEST_F(CoreLifetimeTest, kill_ends_the_core_at_once_with_exit_code_1)
{
    auto child = start();
    ASSERT_TRUE(child.ok()) << child.error();
    ASSERT_TRUE(process_ && process_->opened());
    auto connection = wait_until_serving();
    ASSERT_TRUE(connection.has_value()) << "the core never answered /health; exit code " << process_->exit_code();
    // ended() is called without a wait, so the kill must already have ended the process when it
    // returns.
    EXPECT_TRUE(child->kill().ok());
    EXPECT_TRUE(process_->ended());
    EXPECT_EQ(process_->exit_code(), 1u);
}
