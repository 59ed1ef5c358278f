#pragma once
// When the core ends: SIGTERM or SIGINT, or end-of-file on a standard input that
// is a pipe (the host holds its write end, so EOF means the host is gone, however
// it ended). Standard input from a terminal or a file keeps the core running.
namespace saklavar::core {

class ShutdownRequest {
public:
    // Must run before any thread starts, so that no thread takes the signals.
    static ShutdownRequest& install();
    // Blocks until a signal arrives or the stdin pipe closes.
    void wait();

private:
    ShutdownRequest() = default;
};

// Turns off core dumps and debugger attachment by other processes of the user,
// so key material cannot leave through them; on Windows also gives the locked
// memory of key material room (a larger minimum working set).
void harden_process();

// Raises the open-descriptor limit (often 1,024 by default) so a flood of idle
// connections meets the server's own connection limit first, not the system's.
void allow_many_connections();

} // namespace saklavar::core
