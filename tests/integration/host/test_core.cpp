// A stand-in for nrv-kasa-core in host tests: records how it was started
// (pid, port variable, state of stdin) to $TEST_CORE_RECORD, then behaves as
// $TEST_CORE_MODE says: "idle" (default), "flood" (megabytes on stdout and
// stderr first) or "exit" (ends at once).
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void record(const std::string& line)
{
    const char* path = std::getenv("TEST_CORE_RECORD");
    if (!path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string stdin_state()
{
    pollfd fd{0, POLLIN, 0};
    if (::poll(&fd, 1, 0) < 0 || (fd.revents & POLLNVAL))
        return "closed";
    if (fd.revents == 0)
        return "open";
    char byte;
    return ::read(0, &byte, 1) == 0 ? "eof" : "data";
}

void flood(int fd, std::size_t bytes)
{
    std::string chunk(64 * 1024, 'x');
    chunk.back() = '\n';
    for (std::size_t written = 0; written < bytes;) {
        auto n = ::write(fd, chunk.data(), chunk.size());
        if (n <= 0)
            return;
        written += static_cast<std::size_t>(n);
    }
}

} // namespace

int main(int argc, char**)
{
    const char* port = std::getenv("NRV_AGENT_PORT");
    const char* mode_env = std::getenv("TEST_CORE_MODE");
    std::string mode = mode_env ? mode_env : "idle";
    record("start pid=" + std::to_string(::getpid()) + " port=" + (port ? port : "<unset>") +
           " args=" + std::to_string(argc - 1) + " stdin=" + stdin_state());
    if (mode == "exit")
        return 0;
    if (mode == "flood") {
        flood(1, 8u << 20);
        flood(2, 8u << 20);
        record("flooded");
    }
    char buffer[256];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    record("stdin-eof");
    for (;;)
        ::pause();
}
