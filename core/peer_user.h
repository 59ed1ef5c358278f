#pragma once
// Whether the process at the other end of a loopback TCP connection runs as the
// same OS user as this core. On a shared machine (a terminal server) every user
// can reach 127.0.0.1; only the core's own user may be served. Asked of the
// kernel for each connection: Linux by socket diagnostics (the socket's owner
// uid), Windows by the TCP table (owning process → its token's user SID).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace saklavar::core {

// An IPv4 endpoint; the address in host byte order (127.0.0.1 = 0x7f000001).
struct TcpEndpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool operator==(const TcpEndpoint&) const = default;
};

enum class PeerUser {
    same,    // the connecting socket belongs to our user
    other,   // it belongs to someone else
    unknown, // it could not be found (already gone) or the system would not say
};

// One accepted connection: `peer` is the connecting socket's address as we
// see it, `local` our side.
struct PeerConnection {
    TcpEndpoint peer;
    TcpEndpoint local;
};

// Whose each connection is, in the same order. Several connections are asked
// in one go because on Windows the answer is a read of the whole TCP table,
// which can take long (hundreds of milliseconds under Wine): one read serves
// every connection that arrived meanwhile.
std::vector<PeerUser> peer_users(std::span<const PeerConnection> connections);

// One connection alone.
PeerUser peer_user(const TcpEndpoint& peer, const TcpEndpoint& local);

// One row of a TCP table that names each connection's owning process, as the
// Windows TCP table does; kept free of system types so the lookup is testable
// everywhere.
struct TcpOwnerRow {
    TcpEndpoint local;
    TcpEndpoint remote;
    std::uint32_t process_id = 0;
};

// The process owning the connecting socket: the row whose local side is the
// peer and whose remote side is us (our own accepted socket has them the other
// way round and must not be taken).
std::optional<std::uint32_t> owning_process(
    std::span<const TcpOwnerRow> rows, const TcpEndpoint& peer, const TcpEndpoint& local);

} // namespace saklavar::core
