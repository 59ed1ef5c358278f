#include "core/peer_user.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace saklavar::core {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The size of the last table read, so that the next read is usually one call:
// every call builds the whole table, even one that only asks for its size.
std::atomic<DWORD> g_table_size { 16 * 1024 };

// The connections of every process with their owning process ids.
std::vector<TcpOwnerRow> tcp_table()
{
    std::vector<unsigned char> buffer;
    DWORD size = g_table_size.load(std::memory_order_relaxed);
    DWORD status = ERROR_INSUFFICIENT_BUFFER;
    // A table grown past the buffer is read again at the size it reports.
    for (int attempt = 0; attempt < 4 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        // Room for the rows that arrive between two calls.
        size += size / 4;
        buffer.resize(size);
        status = ::GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    }
    std::vector<TcpOwnerRow> rows;
    if (status != NO_ERROR)
        return rows;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    // What this table needed (the size word is left as given on success).
    g_table_size.store(static_cast<DWORD>(offsetof(MIB_TCPTABLE_OWNER_PID, table)
                           + std::max<DWORD>(table->dwNumEntries, 1) * sizeof(MIB_TCPROW_OWNER_PID)),
        std::memory_order_relaxed);
    rows.reserve(table->dwNumEntries);
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const auto& row = table->table[i];
        rows.push_back({ { ntohl(row.dwLocalAddr), ntohs(static_cast<u_short>(row.dwLocalPort)) },
            { ntohl(row.dwRemoteAddr), ntohs(static_cast<u_short>(row.dwRemotePort)) }, row.dwOwningPid });
    }
    return rows;
}

// The user SID of a process's token, as bytes (empty when it cannot be read).
std::vector<unsigned char> token_user(HANDLE process)
{
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw_token))
        return {};
    UniqueHandle token(raw_token);
    DWORD size = 0;
    ::GetTokenInformation(raw_token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> info(size);
    if (size == 0 || !::GetTokenInformation(raw_token, TokenUser, info.data(), size, &size))
        return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    if (!::IsValidSid(sid))
        return {};
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return { bytes, bytes + ::GetLengthSid(sid) };
}

// Whose a process is; `ours` is this process's user SID.
PeerUser process_user(std::uint32_t pid, const std::vector<unsigned char>& ours)
{
    // A process of another user may not be opened at all: that alone says "not ours".
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED ? PeerUser::other : PeerUser::unknown;
    const auto theirs = token_user(process.get());
    if (theirs.empty() || ours.empty())
        return PeerUser::unknown;
    return theirs == ours ? PeerUser::same : PeerUser::other;
}

} // namespace

std::vector<PeerUser> peer_users(std::span<const PeerConnection> connections)
{
    std::vector<PeerUser> users(connections.size(), PeerUser::unknown);
    if (connections.empty())
        return users;
    const auto rows = tcp_table();
    const auto ours = token_user(::GetCurrentProcess());
    // A client usually opens several connections at once: ask once per process.
    std::map<std::uint32_t, PeerUser> by_process;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const auto pid = owning_process(rows, connections[i].peer, connections[i].local);
        if (!pid)
            continue;
        auto known = by_process.find(*pid);
        if (known == by_process.end())
            known = by_process.emplace(*pid, process_user(*pid, ours)).first;
        users[i] = known->second;
    }
    return users;
}

PeerUser peer_user(const TcpEndpoint& peer, const TcpEndpoint& local)
{
    const PeerConnection connection { peer, local };
    return peer_users({ &connection, 1 }).front();
}

} // namespace saklavar::core
