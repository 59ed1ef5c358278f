/*
 * Finds the process that owns the other end of a connection. It returns the first row whose local
 * end is the peer and whose remote end is this side, and std::nullopt when no row matches.
 */
#include "core/peer_user.h"

namespace saklavar::core {

std::optional<std::uint32_t> owning_process(
    std::span<const TcpOwnerRow> rows, const TcpEndpoint& peer, const TcpEndpoint& local)
{
    for (const auto& row : rows)
        if (row.local == peer && row.remote == local)
            return row.process_id;
    return std::nullopt;
}

} // namespace saklavar::core
