#include "core/peer_user.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <memory>
#include <vector>

namespace saklavar::core {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The connections of every process with their owning process ids.
std::vector<TcpOwnerRow> tcp_table()
{
    std::vector<unsigned char> buffer;
    DWORD size = 0;
    DWORD status = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the size query and the read.
    for (int attempt = 0; attempt < 4 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size);
        status = ::GetExtendedTcpTable(
            buffer.empty() ? nullptr : buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    }
    std::vector<TcpOwnerRow> rows;
    if (status != NO_ERROR)
        return rows;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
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

} // namespace

PeerUser peer_user(const TcpEndpoint& peer, const TcpEndpoint& local)
{
    const auto rows = tcp_table();
    const auto pid = owning_process(rows, peer, local);
    if (!pid)
        return PeerUser::unknown;
    // A process of another user may not be opened at all: that alone says "not ours".
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid));
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED ? PeerUser::other : PeerUser::unknown;
    const auto theirs = token_user(process.get());
    const auto ours = token_user(::GetCurrentProcess());
    if (theirs.empty() || ours.empty())
        return PeerUser::unknown;
    return theirs == ours ? PeerUser::same : PeerUser::other;
}

} // namespace saklavar::core
