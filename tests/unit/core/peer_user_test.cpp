// The same-user rule's lookups: the owner row of a TCP table (as Windows gives
// it), and a real loopback connection from this process, which is our own user.
#include "core/peer_user.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <vector>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace saklavar::core {
namespace {

constexpr std::uint32_t kLoopback = 0x7f000001;

bool running_under_wine()
{
#if defined(_WIN32)
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

TEST(TcpOwnerTable, finds_the_connecting_side_and_never_our_own_accepted_socket)
{
    const TcpEndpoint core { kLoopback, 8791 };
    const TcpEndpoint client { kLoopback, 50000 };
    const std::vector<TcpOwnerRow> rows {
        { { 0, 8791 }, { 0, 0 }, 100 },       // our listening socket
        { core, client, 100 },                // our side of the connection
        { { kLoopback, 50001 }, core, 300 },  // another client
        { client, { kLoopback, 8792 }, 400 }, // same port, other remote
        { client, core, 200 },                // the connecting socket
    };
    EXPECT_EQ(owning_process(rows, client, core), 200u);
    EXPECT_EQ(owning_process(rows, TcpEndpoint { kLoopback, 50001 }, core), 300u);
    EXPECT_EQ(owning_process(rows, TcpEndpoint { kLoopback, 50002 }, core), std::nullopt);
    EXPECT_EQ(owning_process(rows, TcpEndpoint { 0x7f000002, 50000 }, core), std::nullopt);
    EXPECT_EQ(owning_process({}, client, core), std::nullopt);
}

TEST(PeerUser, a_connection_from_this_process_belongs_to_our_user)
{
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    tcp::socket accepted = acceptor.accept();
    const auto as_endpoint = [](const tcp::endpoint& e) {
        return TcpEndpoint { e.address().to_v4().to_uint(), e.port() };
    };
    const auto peer = as_endpoint(accepted.remote_endpoint());
    const auto local = as_endpoint(accepted.local_endpoint());
    const auto who = peer_user(peer, local);
    if (who == PeerUser::unknown && running_under_wine())
        GTEST_SKIP() << "Wine's TCP table names no owning process (docs/windows.md)";
    EXPECT_EQ(who, PeerUser::same);
    // Swapped, it names our accepted socket's own view, which is no connecting peer of ours
    // on a port nobody connected from.
    EXPECT_EQ(peer_user(TcpEndpoint { kLoopback, 1 }, local), PeerUser::unknown);
}

} // namespace
} // namespace saklavar::core
