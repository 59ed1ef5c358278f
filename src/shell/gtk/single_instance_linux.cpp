// Linux single-instance guard over an abstract Unix socket: binding the name is
// the lock, listening on it is the endpoint. No session bus is needed.
#include "shell/single_instance.h"

#include "shell/backend.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace saklavar::shell {
namespace {

// Upper bound, per send or receive, on how long a second instance waits for the first to take its
// arguments.
constexpr int HANDOVER_TIMEOUT_SECONDS = 10;

// The uid gives each user a separate lock, e.g. identifier "app" for uid 1000 gives
// "app-sim-1000".
std::string socket_name(const std::string& identifier)
{
    return identifier + "-sim-" + std::to_string(::getuid());
}

sockaddr_un abstract_address(const std::string& name, socklen_t& length)
{
    // The zero-filled sun_path keeps its first byte 0, which selects the abstract namespace. The
    // name is copied after that byte and cut to fit.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    auto size = std::min(name.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.data(), size); // sun_path[0] == 0: abstract namespace
    // The length counts the leading zero and the name bytes, with no terminator, since an abstract
    // name is defined by its length.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
    return address;
}

bool peer_is_same_user(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A failed credentials query counts as a different user.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

void set_timeouts(int fd, int seconds)
{
    timeval timeout{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE that would end
        // the process.
        auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A send of zero bytes is treated as failure so the loop cannot spin.
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> read_to_end(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (;;) {
        auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        // End of stream marks the end of the message: the sender shuts down its write side when
        // done.
        if (n == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The MAX_HANDOVER_BYTES cap bounds memory for a peer that keeps sending; the message is
        // then dropped.
        if (bytes.size() > MAX_HANDOVER_BYTES)
            return std::nullopt;
    }
}

class SingleInstancePlugin final : public Plugin {
public:
    explicit SingleInstancePlugin(SecondInstanceHandler handler) : handler_(std::move(handler)) {}
    ~SingleInstancePlugin() override
    {
        // The GLib watch is removed before its descriptor is closed, so on_connection never runs
        // on a closed socket or a destroyed plugin.
        if (source_ != 0)
            g_source_remove(source_);
        if (listener_ >= 0)
            ::close(listener_);
    }

    std::string_view name() const override { return "single-instance"; }
    std::vector<std::string> commands() const override { return {}; }
    Result<nlohmann::json> invoke(PluginHost&, const Invocation& call) override
    {
        return make_error("Command " + call.command + " not found");
    }

    Result<void> initialise(PluginHost& host) override
    {
        // The handle is kept for on_connection, which has only the plugin pointer to work with.
        handle_.emplace(static_cast<AppHandle&>(host));
        auto name = socket_name(host.config().identifier);
        socklen_t length = 0;
        auto address = abstract_address(name, length);

        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return {}; // no lock possible: start as a first instance
        // A successful bind is holding the lock. The abstract name goes away when the socket
        // closes, so no file is left behind.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            // If listen fails the socket is closed, which releases the name; this instance still
            // runs, but no later instance can reach it.
            if (::listen(fd, 8) == 0) {
                listener_ = fd;
                source_ = g_unix_fd_add(fd, G_IO_IN, &SingleInstancePlugin::on_connection, this);
            } else {
                ::close(fd);
            }
            return {};
        }
        int bind_error = errno;
        ::close(fd);
        // EADDRINUSE means another process holds the name. Once it acknowledges the arguments,
        // this process flushes its output streams and exits with success.
        if (bind_error == EADDRINUSE && hand_over(address, length)) {
            std::fflush(nullptr);
            std::exit(0);
        }
        // Lock held but no endpoint answered (the first instance is starting or
        // ending, or the name belongs to someone else): run as an ordinary instance.
        return {};
    }

private:
    static bool hand_over(const sockaddr_un& address, socklen_t length)
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        set_timeouts(fd, HANDOVER_TIMEOUT_SECONDS);
        bool delivered = false;
        // Arguments and working directory go only to a listener owned by the same user.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && peer_is_same_user(fd)) {
            std::error_code ec;
            Handover handover{std::filesystem::current_path(ec).string(), current_process_arguments()};
            char ack = 0;
            // Shutting down the write side marks the end of the message for read_to_end. Only the
            // one acknowledgement byte counts as delivered; a close or timeout leaves this process
            // running normally.
            delivered = write_all(fd, encode_handover(handover)) && ::shutdown(fd, SHUT_WR) == 0 &&
                        ::recv(fd, &ack, 1, 0) == 1;
        }
        ::close(fd);
        return delivered;
    }

    static gboolean on_connection(gint fd, GIOCondition, gpointer self_pointer)
    {
        auto* self = static_cast<SingleInstancePlugin*>(self_pointer);
        int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return G_SOURCE_CONTINUE;
        // This runs on the main loop, so a short timeout keeps a slow or silent peer from stalling
        // the interface for long.
        set_timeouts(peer, 2);
        if (peer_is_same_user(peer)) {
            if (auto bytes = read_to_end(peer)) {
                if (auto handover = decode_handover(*bytes)) {
                    // The acknowledgement is sent only after the handler returns. Undecodable
                    // input gets none, and its sender carries on as an ordinary instance.
                    self->handler_(*self->handle_, std::move(handover->args), std::move(handover->cwd));
                    char ack = 1;
                    write_all(peer, std::string_view(&ack, 1));
                }
            }
        }
        ::close(peer);
        // The watch stays on even after a failed accept, so later instances can still connect.
        return G_SOURCE_CONTINUE;
    }

    SecondInstanceHandler handler_;
    std::optional<AppHandle> handle_;
    int listener_ = -1;
    guint source_ = 0;
};

} // namespace

std::unique_ptr<Plugin> make_single_instance_plugin(SecondInstanceHandler on_second_instance)
{
    return std::make_unique<SingleInstancePlugin>(std::move(on_second_instance));
}

} // namespace saklavar::shell
