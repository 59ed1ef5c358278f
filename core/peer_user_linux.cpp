#include "core/peer_user.h"

#include "common/file_descriptor.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace saklavar::core {
namespace {

enum class Lookup { found, absent, unavailable };

// Asks the kernel (NETLINK_SOCK_DIAG) for exactly one socket: the one whose own
// address is the peer's and whose remote address is ours.
Lookup owner_by_socket_diagnostics(const TcpEndpoint& peer, const TcpEndpoint& local, uid_t& owner)
{
    FileDescriptor fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (fd.get() < 0)
        return Lookup::unavailable;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message {};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = htons(peer.port);
    message.request.id.idiag_dport = htons(local.port);
    message.request.id.idiag_src[0] = htonl(peer.address);
    message.request.id.idiag_dst[0] = htonl(local.address);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd.get(), &message, sizeof(message), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel))
        != static_cast<ssize_t>(sizeof(message)))
        return Lookup::unavailable;

    alignas(nlmsghdr) char reply[8192];
    ssize_t length;
    do
        length = ::recv(fd.get(), reply, sizeof(reply), 0);
    while (length < 0 && errno == EINTR);
    if (length < 0)
        return Lookup::unavailable;
    for (auto* header = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(header, static_cast<unsigned>(length));
         header = NLMSG_NEXT(header, length)) {
        if (header->nlmsg_type == NLMSG_ERROR) {
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
            // ENOENT: no such socket (the peer is gone); anything else: no answer from this kernel.
            return error->error == -ENOENT ? Lookup::absent : Lookup::unavailable;
        }
        if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY
            && header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            owner = found->idiag_uid;
            return Lookup::found;
        }
    }
    return Lookup::unavailable;
}

// The same answer from /proc/net/tcp, for kernels without socket diagnostics:
// "sl local rem st … uid", addresses as hex of the raw 32-bit value and port.
Lookup owner_by_proc_table(const TcpEndpoint& peer, const TcpEndpoint& local, uid_t& owner)
{
    std::ifstream table("/proc/net/tcp");
    if (!table)
        return Lookup::unavailable;
    std::string line;
    std::getline(table, line); // column titles
    while (std::getline(table, line)) {
        unsigned slot = 0, local_address = 0, local_port = 0, remote_address = 0, remote_port = 0, state = 0;
        unsigned long queues[2] {};
        unsigned timer = 0, uid = 0;
        unsigned long when = 0, retransmits = 0;
        if (std::sscanf(line.c_str(), " %u: %8X:%4X %8X:%4X %2X %8lX:%8lX %2X:%8lX %8lX %u", &slot,
                &local_address, &local_port, &remote_address, &remote_port, &state, &queues[0], &queues[1],
                &timer, &when, &retransmits, &uid)
            != 12)
            continue;
        // The kernel prints the address as the integer it holds in network order.
        if (ntohl(local_address) == peer.address && local_port == peer.port
            && ntohl(remote_address) == local.address && remote_port == local.port) {
            owner = uid;
            return Lookup::found;
        }
    }
    return Lookup::absent;
}

} // namespace

std::vector<PeerUser> peer_users(std::span<const PeerConnection> connections)
{
    // The kernel answers for one socket at a time, cheaply; nothing to share.
    std::vector<PeerUser> users;
    users.reserve(connections.size());
    for (const auto& connection : connections)
        users.push_back(peer_user(connection.peer, connection.local));
    return users;
}

PeerUser peer_user(const TcpEndpoint& peer, const TcpEndpoint& local)
{
    uid_t owner = 0;
    auto found = owner_by_socket_diagnostics(peer, local, owner);
    if (found == Lookup::unavailable)
        found = owner_by_proc_table(peer, local, owner);
    if (found != Lookup::found)
        return PeerUser::unknown;
    return owner == ::geteuid() ? PeerUser::same : PeerUser::other;
}

} // namespace saklavar::core
