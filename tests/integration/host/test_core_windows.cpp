// The Windows stand-in for nrv-kasa-core in host tests, with the same contract
// as test_core.cpp: records how it was started (pid, port variable, state of
// stdin) to %TEST_CORE_RECORD%, then reads stdin to its end and waits.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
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
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return "closed";
    DWORD available = 0;
    if (::PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr))
        return available == 0 ? "open" : "data";
    return ::GetLastError() == ERROR_BROKEN_PIPE ? "eof" : "closed";
}

} // namespace

int main(int argc, char**)
{
    const char* port = std::getenv("NRV_AGENT_PORT");
    record("start pid=" + std::to_string(::GetCurrentProcessId()) + " port=" + (port ? port : "<unset>") +
           " args=" + std::to_string(argc - 1) + " stdin=" + stdin_state());
    char buffer[256];
    DWORD read = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    record("stdin-eof");
    ::Sleep(INFINITE);
}
